// qorj5-bundle OUTDIR: writes the application bundle's generated files into OUTDIR.

#include <cstdio>
#include <string>

#include "DemoScene.h"
#include "PODWriter.h"
#include "SoundWriter.h"
#include "platform/Files.h"
#include "platform/Image.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qorj5-bundle OUTDIR\n");
        return 2;
    }
    const std::string out = argv[1];
    if (!platform::makeDirectories(out)) {
        std::fprintf(stderr, "qorj5-bundle: cannot make %s\n", out.c_str());
        return 1;
    }
    std::string error;
    if (!bundle::writePodFile(demo::scene(), out + "/demo.pod", &error)) {
        std::fprintf(stderr, "qorj5-bundle: demo.pod: %s\n", error.c_str());
        return 1;
    }
    if (!platform::writePng(demo::floorTexture(), out + "/floor.png")) {
        std::fprintf(stderr, "qorj5-bundle: floor.png not written\n");
        return 1;
    }
    if (!bundle::writeMenuSounds(out, &error)) {
        std::fprintf(stderr, "qorj5-bundle: sounds: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
