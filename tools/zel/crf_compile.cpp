// zel_crf_compile TEXT_MODEL BINARY_MODEL: compiles a segmentation model in
// the CRF text form (crf_train.py writes one) into the binary model that
// ZEL_CRFInit loads, through the library's IdxCRF. The compiler's progress
// lines go to standard output; exit status 0 when the model was written.
#include <cstdio>

#include "zellib.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TEXT_MODEL BINARY_MODEL\n", argv[0]);
        return 2;
    }
    if (IdxCRF(argv[1], argv[2]) != 1) {
        std::fprintf(stderr, "%s: cannot compile %s into %s\n", argv[0], argv[1], argv[2]);
        return 1;
    }
    return 0;
}
