/*
 * Reads files whole, checks that log lines come in a given order in a run's output, lists a
 * folder's JPEG names and builds or checks the gallery index around them. oneIndexedPicture chains
 * the others: pictures must find exactly one file, readAll loads the index and the image, and the
 * picture's name must stand in the index.
 */
#pragma once
// What the runs that save a painted floor check: the log's lines in order, the pictures in the
// documents folder and the gallery index that names them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "GameRun.h"

inline std::string readAll(const std::string& path) {
    // Binary mode keeps the bytes as they are, which the JPEG check below needs; a file that
    // cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline ::testing::AssertionResult inOrder(const GameRun& run,
                                          const std::vector<std::string>& lines) {
    std::size_t at = 0;
    for (const auto& line : lines) {
        const std::size_t found = run.output.find(line, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "missing or out of order: " << line;
        // The search goes on just past the previous match, so each line must begin after the one
        // before ends; "a" then "b" fails on the output "ba".
        at = found + line.size();
    }
    return ::testing::AssertionSuccess();
}

// The ".jpg" files of a folder.
inline std::vector<std::string> pictures(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    // The error_code overload makes a missing folder give an empty list instead of throwing.
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().extension() == ".jpg")
            out.push_back(e.path().filename().string());
    return out;
}

// A gallery index ("artworkMenu.xml") that names these saved pictures.
inline std::string artworkIndexNaming(const std::vector<std::string>& pictures) {
    std::string items;
    // Indices count from 0 in the order given; an empty list gives the Artwork title with no
    // items.
    for (std::size_t i = 0; i < pictures.size(); ++i)
        items += "\t\t<Subtitlelevel1 index=\"" + std::to_string(i) +
                 "\">\n\t\t<Subtitlelevel1text>" + pictures[i] +
                 "</Subtitlelevel1text>\n\t\t</Subtitlelevel1>\n";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Menu>\n\t<Title index=\"0\">\n"
           "\t\t<Titletext>Artwork</Titletext>\n" +
           items +
           "\t</Title>\n\t<Title index=\"1\">\n"
           "\t\t<Titletext>Captured Car</Titletext>\n\t</Title>\n\t<Title index=\"2\">\n"
           "\t\t<Titletext>Main Menu</Titletext>\n\t</Title>\n</Menu>";
}
inline std::string artworkIndexNaming(const std::string& picture) {
    return artworkIndexNaming(std::vector<std::string>{picture});
}

// One JPEG in the documents folder, named after the local time, and the gallery index names it.
inline ::testing::AssertionResult oneIndexedPicture(const std::string& docs) {
    const auto jpgs = pictures(docs);
    if (jpgs.size() != 1)
        return ::testing::AssertionFailure() << jpgs.size() << " pictures in " << docs;
    // Only a name like 251224_101010.jpg passes: six digits, an underscore, six digits.
    if (!std::regex_match(jpgs[0], std::regex("[0-9]{6}_[0-9]{6}\\.jpg")))
        return ::testing::AssertionFailure() << "picture named " << jpgs[0];
    // Drops the four characters of ".jpg" to get the name the index holds.
    const std::string name = jpgs[0].substr(0, jpgs[0].size() - 4);
    const std::string index = readAll(docs + "/artworkMenu.xml");
    if (index.find(">" + name + "<") == std::string::npos)
        return ::testing::AssertionFailure() << "the index does not name " << name << ":\n"
                                             << index;
    const std::string jpeg = readAll(docs + "/" + jpgs[0]);
    // Every JPEG starts with the bytes FF D8.
    if (jpeg.size() < 4 || std::uint8_t(jpeg[0]) != 0xFF || std::uint8_t(jpeg[1]) != 0xD8)
        return ::testing::AssertionFailure() << jpgs[0] << " is no JPEG";
    return ::testing::AssertionSuccess();
}
