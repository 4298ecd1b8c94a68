/*
 * Copies each printed line into the open copy file through a print hook installed at load, turning
 * a line of the image marker and a path into an HTML image element with the PNG's bytes inlined as
 * Base64 and its size read from the header. Outside code may be held to files of the image folder.
 */
#include "zel/service/print_output.h"

#include <algorithm>
#include <cstring>

#include "common/platform/file_handle.h"
#include "zel/lattice/scripting_hooks.h"
#include "zel/service/base64.h"
#include "zel/service/image_folder.h"
#include "zellib.h"

namespace zel {

FILE* g_fpLuaOutfile = nullptr;

namespace {

constexpr char kImageMarker[] = "@_@";

// Printed lines reach the copy file as soon as this file is linked in.
[[maybe_unused]] const bool kInstalled = (SetPrintLineHook(CopyPrintedLine), true);

}  // namespace

// Most significant byte first: 00 00 01 00 gives 256.
unsigned get_unsigned_int(const unsigned char* bytes) {
    return (static_cast<unsigned>(bytes[0]) << 24) | (static_cast<unsigned>(bytes[1]) << 16) |
           (static_cast<unsigned>(bytes[2]) << 8) | bytes[3];
}

void GetPngWH(const char* path, unsigned& width, unsigned& height) {
    width = height = 0;
    qz::FileHandle file = qz::OpenFile(path, "rb");
    if (!file) return;
    unsigned char header[24];
    // A file shorter than the 24 header bytes leaves both sizes 0.
    if (std::fread(header, 1, sizeof header, file.get()) < sizeof header) return;
    // Following the PNG layout, width and height sit at bytes 16 and 20, after the 8-byte
    // signature and the header chunk's length and type.
    width = get_unsigned_int(header + 16);
    height = get_unsigned_int(header + 20);
}

bool ReadPhotoFile(const char* path, std::string& text) {
    std::string bytes;
    if (!qz::ReadWholeFile(path, bytes)) return false;
    // The byte count is passed as int, as the encoder takes it.
    text = CBase64().Encode(bytes.data(), static_cast<int>(bytes.size()));
    return true;
}

bool g_bImagesOfFolderOnly = false;

namespace {

// Code from outside names only images its run made: files of the image
// folder, never a path that climbs out of it.
bool ImageMayBeRead(const std::string& path) {
    // With the flag clear any path may be read.
    if (!g_bImagesOfFolderOnly) return true;
    const std::string folder = g_szImgPathName + "/";
    // The folder must be non-empty; with folder "img", "img/a.png" passes, while "imgx/a.png" and
    // "img/../a.png" do not.
    return !g_szImgPathName.empty() && path.compare(0, folder.size(), folder) == 0 &&
           path.find("..") == std::string::npos;
}

}  // namespace

void PrintAndCopy(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    if (g_fpLuaOutfile) std::fputs(text.c_str(), g_fpLuaOutfile);
}

void output_png_b64(FILE* file, const char* path) {
    std::string text;
    if (!file || !ReadPhotoFile(path, text)) return;
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    unsigned width = 0, height = 0;
    GetPngWH(path, width, height);
    // The file's name after its last '/' becomes the alt text, and the header's width and height
    // set the style.
    std::fprintf(file,
                 "<img src=\"data:image/png;base64,\n%s\"\nalt=\"%s\" data-href=\"\" style=\"width: %dpx;height: "
                 "%dpx;\">\n",
                 text.c_str(), name, static_cast<int>(width), static_cast<int>(height));
}

void CopyPrintedLine(std::string_view line) {
    if (!g_fpLuaOutfile) return;
    const std::string_view marker = kImageMarker;
    // The substring start is clamped, so a line shorter than the marker yields an empty path
    // rather than an out-of-range throw.
    const std::string image(line.substr(std::min(marker.size(), line.size())));
    if (line.substr(0, marker.size()) == marker && ImageMayBeRead(image)) {
        output_png_b64(g_fpLuaOutfile, image.c_str());
    } else {
        // The line is written by its length, so NUL bytes in it are kept, and a newline is added
        // after it.
        std::fwrite(line.data(), 1, line.size(), g_fpLuaOutfile);
        std::fputc('\n', g_fpLuaOutfile);
    }
}

}  // namespace zel

// Exported for hosts; the library itself reads PNG headers through zel::.
unsigned get_unsigned_int(unsigned char* bytes) { return zel::get_unsigned_int(bytes); }
