// Exported entries of the structured index builder.
#include <exception>
#include <string>

#include "include/qavlib.h"
#include "qav/index/build/build_end_log.h"
#include "qav/index/build/qav_idx.h"
#include "qav/index/base/qav_log.h"

namespace qav {

namespace {

// No exception leaves the library through an entry: it fails the build.
template <typename Build>
int RunBuild(const char* const texts[], int count, Build&& build) {
    // Clears the failure text first, so a build that succeeds leaves none from an earlier call.
    SetLastBuildFailure("");
    for (int i = 0; i < count; ++i) {
        // A null path stops the build before any builder is made; like every failure here, the
        // result is 0.
        if (!texts[i]) {
            QavLog("Error: index build without a path\n");
            SetLastBuildFailure("a path it needs is missing");
            return 0;
        }
    }
    try {
        // The builder is made inside try, so an exception from its construction is caught as well
        // as one from the build.
        CQAVIdx builder;
        return build(builder);
    } catch (const std::exception& e) {
        QavLog("Error: index build stopped: %s\n", e.what());
        SetLastBuildFailure(std::string("it stopped: ") + e.what());
    } catch (...) {
        // An exception of unknown type is logged, and the failure text stays empty as set at the
        // start.
        QavLog("Error: index build stopped\n");
    }
    return 0;
}

}  // namespace

}  // namespace qav

int IdxMainAllInOne(const char* configFile, const char* corpusList, const char* indexDir) {
    // The count passed below must match this array so that each path is checked for null.
    const char* const texts[] = {configFile, corpusList, indexDir};
    return qav::RunBuild(texts, 3, [&](qav::CQAVIdx& builder) {
        return builder.QAVIdxAllInOne(configFile, corpusList, indexDir);
    });
}

int IdxMain(const char* configFile, const char* orgText, const char* fileList, const char* indexDir) {
    const char* const texts[] = {configFile, orgText, fileList, indexDir};
    return qav::RunBuild(texts, 4,
                         [&](qav::CQAVIdx& builder) { return builder.QAVIdx(configFile, orgText, fileList, indexDir); });
}

