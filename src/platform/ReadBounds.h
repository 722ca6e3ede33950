#pragma once
// The largest file of each kind the game reads. A file larger than its kind's bound is refused
// by its size before anything is read. Each bound sits far above the largest file of its kind
// the bundle tool makes or the game writes (sizes noted below), so only a file that cannot be
// one of them is refused. track.bin (the track builder's points) and the documents folder's
// lock are written, never read.

#include <cstdint>

#include "platform/Files.h"

namespace platform::bounds {

inline constexpr std::uint64_t kKiB = 1024;
inline constexpr std::uint64_t kMiB = 1024 * kKiB;

// Documents folder.
// The property-list check takes no larger store (the kit asserts the two agree).
inline constexpr ReadBound kRecordStore{8 * kMiB, "a record store"};
// About 110 bytes a picture: over half a million pictures (an index of 200,000 is 22 MiB).
inline constexpr ReadBound kGalleryIndex{64 * kMiB, "a gallery index"};
// A saved 480 x 320 picture is a JPEG of some 100 KiB.
inline constexpr ReadBound kGalleryPicture{8 * kMiB, "a gallery picture"};
// Three short lines, one of them an album path (at most PATH_MAX).
inline constexpr ReadBound kSavingRecord{64 * kKiB, "a saving record"};
// One query-string line of a few hundred bytes.
inline constexpr ReadBound kSocialSession{64 * kKiB, "a social session"};
// One line of 32 hex digits.
inline constexpr ReadBound kDeviceId{4 * kKiB, "a device id"};

// Bundle.
inline constexpr ReadBound kDefaultRecordStore{8 * kMiB, "a record store"};
// Menu, car, music and cone files: the largest is some 4 KiB.
inline constexpr ReadBound kXmlFile{4 * kMiB, "an XML file"};
// font.xml: a few hundred bytes.
inline constexpr ReadBound kFontXml{1 * kMiB, "a font description"};
// A navigation level (".ts"): about 1 KiB of numbers.
inline constexpr ReadBound kNavigationLevel{1 * kMiB, "a navigation level"};
// Under 1 KiB.
inline constexpr ReadBound kInfoPlist{1 * kMiB, "an Info.plist"};
// PNG, JPEG and wexo pictures and textures: the largest (the floor) is some 530 KiB.
inline constexpr ReadBound kTexture{32 * kMiB, "a texture"};
// A 1024 x 1024 texture with every mipmap level, uncompressed, is 5.4 MiB.
inline constexpr ReadBound kPvrTexture{32 * kMiB, "a PVR texture"};
// The largest model is some 250 KiB.
inline constexpr ReadBound kPodModel{64 * kMiB, "a POD model"};
// Sprite animations (QOR_menu.anu among them) and their motion data: a few KiB.
inline constexpr ReadBound kSpriteFile{8 * kMiB, "a sprite file"};
// Some 12 KiB a language.
inline constexpr ReadBound kStringsTable{4 * kMiB, "a strings table"};
// PNGpackinglist.txt: a few lines.
inline constexpr ReadBound kPackingList{1 * kMiB, "a packing list"};
// A gesture's shape: some 5 KiB.
inline constexpr ReadBound kGesture{1 * kMiB, "a gesture shape"};
// Music (MP3) and effects (WAV): the largest is some 250 KiB; music may run for minutes.
inline constexpr ReadBound kSound{64 * kMiB, "a sound"};
// The longest film is some 1 MiB; a real one at full quality stays far below.
inline constexpr ReadBound kFilm{256 * kMiB, "a film"};
// The packaged font or the system's: well under 1 MiB.
inline constexpr ReadBound kFont{32 * kMiB, "a font"};
// Any file of the bundle: the bundle tool's bound for what it copies or makes before it knows
// the kind. As large as the largest kind's.
inline constexpr ReadBound kBundleFile{256 * kMiB, "a bundle file"};

// Command line.
// A script is text, one timed input a line: the longest are some 10 KiB.
inline constexpr ReadBound kScript{16 * kMiB, "a script"};

}  // namespace platform::bounds
