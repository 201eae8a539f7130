// Each loader recognises its own files by their signature and size and no
// others: a spoiled signature or a file cut below the smallest header is not
// its format, and it says nothing about files it does not claim.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "builders/amf_builder.h"
#include "builders/f669_builder.h"
#include "builders/far_builder.h"
#include "builders/mod_builder.h"
#include "builders/mtm_builder.h"
#include "builders/s3m_builder.h"
#include "builders/stm_builder.h"
#include "builders/waveforms.h"
#include "load_test_support.h"
#include "module/formats/formats.h"

namespace kov {
namespace {

using test::runLoader;

struct Format {
    const char* name;
    LoaderFunction load;
    std::function<std::vector<uint8_t>()> build;  // a small valid file
    size_t signatureByte;                         // one byte of its signature
    size_t smallestSize;                          // below this, not its format at all
};

std::vector<Format> formats() {
    return {
        {"AMF", loadAmf,
         [] {
             AmfSong song;
             song.orders = {{.rows = 64, .tracks = {1}}};
             song.trackCount = 1;
             song.instruments.push_back({.name = "sine", .data = sineWave8(32)});
             return amfBuild(song);
         },
         1, 75},
        {"S3M", loadS3m,
         [] {
             S3mSong song;
             song.orders = {0};
             song.samples.push_back({.name = "sine", .data8 = sineWave8(32)});
             song.events.push_back({.note = s3mNote(4, 0), .instrument = 1});
             return s3mBuild(song);
         },
         47, 96},
        {"MTM", loadMtm,
         [] {
             MtmSong song;
             song.orders = {0};
             song.patterns = {{1, 0, 0, 0}};
             song.trackCount = 1;
             return mtmBuild(song);
         },
         2, 66},
        {"FAR", loadFar,
         [] {
             FarSong song;
             song.orders = {0};
             song.patterns = {{.rows = 64}};
             song.samples.push_back({.number = 1, .name = "sine", .data = sineWave8(32)});
             return farBuild(song);
         },
         3, 869},
        {"669", load669,
         [] {
             F669Song song;
             song.orders = {0};
             song.samples.push_back({.data = sineWave8(64)});
             song.cells = {{.note = 24, .instrument = 0, .volume = 15}};
             return f669Build(song);
         },
         0, 497},
        {"STM", loadStm,
         [] {
             StmSong song;
             song.orders = {0};
             song.samples.push_back({.data = sineWave8(64)});
             song.cells = {{.note = stmNote(2, 0), .instrument = 1}};
             return stmBuild(song);
         },
         28, 48},
        {"MOD", loadMod,
         [] {
             ModSong song;
             song.orders = {0};
             song.samples.push_back({.name = "sine", .data = sineWave8(32)});
             song.cells = {{.note = 49, .instrument = 1}};
             return modBuild(song);
         },
         1081, 1084},
    };
}

TEST(LoaderRecognition, EachLoaderTakesItsOwnFormatAndNoOther) {
    const std::vector<Format> all = formats();
    for (const Format& format : all) {
        const std::vector<uint8_t> image = format.build();
        for (const Format& loader : all) {
            SCOPED_TRACE(std::string(format.name) + " file, " + loader.name + " loader");
            const auto run = runLoader(loader.load, image);
            EXPECT_EQ(run.result, &loader == &format ? LOAD_OK : LOAD_NOT_MINE);
            if (&loader != &format) {
                EXPECT_EQ(run.error, "");
            }
        }
    }
}

TEST(LoaderRecognition, ASpoiledSignatureOrAFileBelowTheHeaderIsNotMine) {
    for (const Format& format : formats()) {
        SCOPED_TRACE(format.name);
        const std::vector<uint8_t> image = format.build();
        ASSERT_GE(image.size(), format.smallestSize);

        std::vector<uint8_t> spoiled = image;
        spoiled[format.signatureByte] ^= 0x20;
        const std::vector<uint8_t> tooShort(image.begin(), image.begin() + std::ptrdiff_t(format.smallestSize - 1));
        for (const auto& bytes : {spoiled, tooShort}) {
            const auto run = runLoader(format.load, bytes);
            EXPECT_EQ(run.result, LOAD_NOT_MINE) << bytes.size() << " bytes";
            EXPECT_EQ(run.error, "");
        }
    }
}

TEST(LoaderRecognition, AFileCutAfterARightHeaderNamesItsFormat) {
    const std::vector<Format> all = formats();
    auto image = [&](const char* name) {
        for (const Format& format : all)
            if (std::string(format.name) == name) return format.build();
        return std::vector<uint8_t>{};
    };
    // The 669 file: header 497 bytes, one sample header of 25, one pattern of 1536.
    struct Case {
        const char* format;
        size_t cut;
        const char* message;
    } cases[] = {
        {"669", 497, "Truncated 669"},
        {"669", 497 + 25, "Truncated 669"},
        {"669", 497 + 25 + 1536 - 1, "Truncated 669"},
        {"STM", 48, "Truncated STM"},
        {"STM", 1167, "Truncated STM"},
        {"S3M", 97, "Truncated S3M"},
        {"MTM", 100, "Truncated MTM"},
        {"FAR", 900, "Truncated FAR"},
        {"AMF", 80, "Truncated AMF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " cut at " + std::to_string(c.cut));
        std::vector<uint8_t> bytes = image(c.format);
        ASSERT_GT(bytes.size(), c.cut);
        bytes.resize(c.cut);
        const auto loaded = test::loadBytes(bytes);
        EXPECT_EQ(loaded.module, nullptr);
        EXPECT_EQ(loaded.error, c.message);
    }
}

}  // namespace
}  // namespace kov
