// qorj5-bundle: builds and checks the application bundle.
//   qorj5-bundle --assets DIR OUTDIR   copy the assets and run every generator into OUTDIR
//   qorj5-bundle --validate DIR        check a finished bundle against the manifest
//   qorj5-bundle --assets DIR --glyph-tables FILE   write the fonts' glyph tables as C++
// With only OUTDIR the assets folder beside the tool's sources is used.

#include <array>
#include <cstdio>
#include <string>

#include "BundleBuilder.h"
#include "BundleValidator.h"
#include "FontMaker.h"
#include "platform/Files.h"

#ifndef QORJ5_ASSETS_DIR
#define QORJ5_ASSETS_DIR "assets"
#endif

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: qorj5-bundle [--assets DIR] OUTDIR\n"
                 "       qorj5-bundle --validate DIR\n"
                 "       qorj5-bundle [--assets DIR] --glyph-tables FILE\n");
    return 2;
}

int writeGlyphTables(const std::string& assets, const std::string& file) {
    std::string error;
    auto specials = bundle::readSpecialCharacters(assets + "/data/font.xml", &error);
    if (!specials) {
        std::fprintf(stderr, "qorj5-bundle: %s\n", error.c_str());
        return 1;
    }
    std::array<bundle::GlyphTable, bundle::kFontCount> tables{};
    for (int i = 0; i < bundle::kFontCount; ++i) {
        auto font = bundle::makeFont(i, *specials, &error);
        if (!font) {
            std::fprintf(stderr, "qorj5-bundle: %s\n", error.c_str());
            return 1;
        }
        tables[std::size_t(i)] = font->rows;
    }
    if (!platform::writeFileAtomically(file, bundle::glyphTablesSource(tables))) {
        std::fprintf(stderr, "qorj5-bundle: cannot write %s\n", file.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string assets = QORJ5_ASSETS_DIR;
    std::string out, validate, tables;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--assets" && hasValue) {
            assets = argv[++i];
        } else if (arg == "--validate" && hasValue) {
            validate = argv[++i];
        } else if (arg == "--glyph-tables" && hasValue) {
            tables = argv[++i];
        } else if (!arg.starts_with("--") && out.empty()) {
            out = arg;
        } else {
            return usage();
        }
    }
    if (int(!out.empty()) + int(!validate.empty()) + int(!tables.empty()) != 1) {
        return usage();
    }
    if (!tables.empty()) {
        return writeGlyphTables(assets, tables);
    }
    if (!validate.empty()) {
        const auto gaps = bundle::validateBundle(validate, bundle::bundleManifest());
        for (const std::string& gap : gaps) {
            std::fprintf(stderr, "qorj5-bundle: bundle gap: %s\n", gap.c_str());
        }
        return gaps.empty() ? 0 : 1;
    }
    bundle::BundleOutput output(out);
    std::string error;
    if (!bundle::buildBundle(assets, output, &error)) {
        std::fprintf(stderr, "qorj5-bundle: %s\n", error.c_str());
        return 1;
    }
    std::printf("qorj5-bundle: %zu files, %d rewritten\n", output.names().size(), output.written());
    return 0;
}
