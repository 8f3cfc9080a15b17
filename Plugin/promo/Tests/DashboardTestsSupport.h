/*
 * Builds the configuration and the zip package that a promotion client reads at start, from fixed
 * tables of images, texts and links. WriteDashboardPackage is the entry point: it points the host
 * at an application folder, writes the configuration there, then gathers file contents and
 * resource entries and writes them as one archive. It has to run before the client is created.
 * Tests depend on the sizes, colours, names and order in these tables, so a change here can shift
 * expected layouts and reference pictures.
 */
#pragma once
// A started client whose shipped configuration and package hold everything the promotion page
// reads: images as small coloured PNGs, the debug font as "font.default", texts and links, and
// three promoted games in two categories. A test can leave resources out by identifier.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Plugin/promo/Client.h"
#include "Plugin/promo/CrossPromotion/PromoClient.h"
#include "Plugin/promo/Tests/DrawingTestsSupport.h"
#include "Plugin/promo/Tests/PromoDocumentTestsSupport.h"
#include "Plugin/promo/Tests/PromoTestsSupport.h"
#include "Plugin/promo/Tests/ZipTestsSupport.h"
#include "Plugin/promo/UI/DebugFontData.h"

namespace nbtest
{
struct DashboardImage
{
    const char* id;
    int width;
    int height;
    // The four channel values of one pixel, used for the whole image.
    std::vector<uint8_t> rgba;
};

// The page's images with their pixel sizes and colours.
inline std::vector<DashboardImage> DashboardImages()
{
    // Sizes and colours are test data, not decoration. The 90 wide close image gives the 130 wide
    // close button, the logo and progress sizes reappear as loading screen rectangles, and the
    // frame test looks for the colours of the close button, the featured tile and game1.
    return {
        {"image.crosspromo.hb_horizontal_logo", 326, 64, {240, 240, 240, 255}},
        {"image.crosspromo.progress", 56, 56, {255, 255, 255, 255}},
        {"image.ui.background_box", 64, 36, {20, 40, 90, 255}},
        {"image.ui.background_effect", 64, 36, {30, 50, 100, 30}},
        {"image.ui.top_overlap", 423, 85, {60, 60, 120, 255}},
        {"image.ui.button.close", 90, 91, {200, 30, 30, 255}},
        {"image.ui.button.close_push", 90, 91, {150, 20, 20, 255}},
        {"image.ui.button.close_over", 90, 91, {230, 60, 60, 255}},
        {"image.ui.category.separator", 86, 60, {255, 255, 255, 120}},
        {"image.ui.category.over", 16, 16, {255, 255, 255, 60}},
        {"image.ui.category.push", 16, 16, {0, 0, 0, 60}},
        {"image.ui.bottom_overlap_left", 128, 80, {40, 40, 80, 255}},
        {"image.ui.bottom_overlap_box", 32, 80, {50, 50, 100, 255}},
        {"image.ui.bottom_overlap_right", 128, 80, {40, 40, 80, 255}},
        {"image.ui.button.newsletter", 76, 76, {250, 200, 0, 255}},
        {"image.ui.button.twitter", 76, 76, {30, 160, 240, 255}},
        {"image.ui.button.facebook", 76, 76, {60, 90, 160, 255}},
        {"image.ui.button.pinterest", 76, 76, {200, 20, 40, 255}},
        {"image.ui.button.google", 76, 76, {220, 70, 50, 255}},
        {"image.ui.button.yt", 76, 76, {230, 0, 0, 255}},
        {"image.ui.banner.save_up_to_bg", 200, 60, {0, 120, 60, 255}},
        {"image.ui.banner.save_up_to", 300, 40, {255, 255, 0, 255}},
        {"image.crosspromo.button.tile", 324, 440, {90, 40, 120, 255}},
        {"image.ui.play.title", 324, 84, {30, 30, 30, 255}},
        {"image.ui.tile_shadow", 236, 16, {0, 0, 0, 160}},
        {"image.ui.play.button", 279, 74, {0, 160, 0, 255}},
        {"image.ui.play.over", 279, 74, {0, 200, 0, 255}},
        {"image.ui.play.push", 279, 74, {0, 120, 0, 255}},
        {"image.ui.tile_missing", 24, 33, {128, 128, 128, 255}},
        {"image.ui.button.rotor_prev", 55, 68, {255, 255, 255, 255}},
        {"image.ui.button.rotor_next", 55, 68, {255, 255, 255, 255}},
        {"image.ui.button.rotor_prev_push", 55, 68, {255, 255, 0, 255}},
        {"image.ui.button.rotor_next_push", 55, 68, {255, 255, 0, 255}},
        {"image.tile.game1", 24, 33, {220, 120, 40, 255}},
        {"image.tile.game2", 24, 33, {40, 200, 120, 255}},
        {"image.tile.game3", 24, 33, {60, 120, 230, 255}},
    };
}

// The category all comes first and holds all three games; puzzle holds game1 and game3, so
// choosing it leaves two tiles. The order of rotor_elements is the order of the rotor's tiles.
// Only game1 carries a tag, whose identifier matches the text text.tag.new in the package.
inline std::string DashboardConfigContent()
{
    return R"({"app_id":"game","update_url":"http://127.0.0.1:9/nbpromo/json/1",
        "rotor_categories":[{"id":"all","name":"text.category.all"},{"id":"puzzle","name":"text.category.puzzle"}],
        "rotor_elements":[
          {"id":"game1","categories":["all","puzzle"],"tags":[{"id":"new","params":{"label":"NEW","n":5}}]},
          {"id":"game2","categories":["all"],"tags":[]},
          {"id":"game3","categories":["all","puzzle"],"tags":[]}]})";
}

// Writes the shipped configuration and package into the host's application folder, without
// the resources whose identifiers are in omit.
inline void WriteDashboardPackage(PromoTestHost& host, const std::set<std::string>& omit = {},
                                  const std::vector<std::string>& extraResources = {})
{
    // An identifier in omit that matches nothing is ignored without a message, so a misspelt one
    // leaves the package complete.
    const std::string app = host.folder + "/app";
    host.SetApplicationFolder(app);
    // Parsing and serialising again removes the literal's line breaks and indentation before the
    // document is wrapped.
    picojson::value content;
    picojson::parse(content, DashboardConfigContent());
    WriteBytes(app + "/xpromo-game.json", WrapDocument(content.serialize()));
    // files maps a name in the archive to its bytes; resources holds one JSON entry per resource,
    // which refers to those names.
    std::map<std::string, std::string> files;
    std::vector<std::string> resources;
    for (const DashboardImage& image : DashboardImages())
    {
        // Skips both the file and its entry, so nothing of an omitted image reaches the package.
        if (omit.count(image.id))
            continue;
        const std::string file = std::string(image.id) + ".png";
        const Bytes png =
            MakePng(image.width, image.height, 4, SolidPixels(image.width, image.height, 4, image.rgba));
        // Built from a pair of iterators because PNG data contains zero bytes, which would end a C
        // string early.
        files[file] = std::string(png.begin(), png.end());
        // The identifier and the file name are inserted without escaping, so neither may contain
        // quotes or backslashes.
        resources.push_back(std::string(R"({"type":"image","id":")") + image.id +
                            R"(","version":1,"content":")" + file + "\"}");
    }
    files["mono.ttf"] =
        std::string(reinterpret_cast<const char*>(nbx::kDebugFontData), nbx::kDebugFontDataSize);
    // Omitting the font drops only its entry; the font file stays in the archive, where no other
    // entry built here refers to it.
    if (!omit.count("font.default"))
        resources.push_back(R"({"type":"font","id":"font.default","version":1,"content":["mono.ttf"]})");
    // The value of text.tag.new is itself a JSON description of a tag, with its inner quotes
    // already escaped. It uses the close button's image, so omitting that image affects the tag as
    // well.
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"text.category.all", "All games"},
        {"text.category.puzzle", "Puzzles"},
        {"text.ui.play", "PLAY"},
        {"text.crosspromo.button.play.title", "Featured"},
        {"text.crosspromo.button.play.subtitle", "Try it now"},
        {"text.category.more-games", "More games"},
        {"text.tile.title.game1", "Game One"},
        {"text.tile.subtitle.game1", "Puzzle"},
        {"text.tile.title.game2", "Game Two"},
        {"text.tile.subtitle.game2", "Action"},
        {"text.tile.title.game3", "Game Three"},
        {"text.tile.subtitle.game3", "Puzzle"},
        {"text.tag.new",
         R"({\"type\":\"tag\",\"size\":{\"x\":40,\"y\":20},\"position\":{\"x\":1,\"y\":0},\"pivot\":{\"x\":1,\"y\":0},\"children\":[{\"type\":\"image\",\"content\":\"image.ui.button.close\",\"position\":{\"x\":0,\"y\":0},\"pivot\":{\"x\":0,\"y\":0},\"size\":{\"x\":40,\"y\":20}}]})"},
    };
    for (const auto& [id, text] : texts)
        if (!omit.count(id))
            resources.push_back(TextResourceJson(id, 1, text));
    // Each share button and each game has its link here. The newsletter button has none, and a
    // test relies on it being shown all the same.
    const std::vector<std::pair<std::string, std::string>> links = {
        {"link.crosspromo.button.share.twitter", "https://share.example/twitter"},
        {"link.crosspromo.button.share.facebook", "https://share.example/facebook"},
        {"link.crosspromo.button.share.pinterest", "https://share.example/pinterest"},
        {"link.crosspromo.button.share.google", "https://share.example/google"},
        {"link.crosspromo.button.share.yt", "https://share.example/yt"},
        {"link.tile.game1", "https://games.example/one"},
        {"link.tile.game2", "https://games.example/two"},
        {"link.tile.game3", "https://games.example/three"},
    };
    for (const auto& [id, href] : links)
        if (!omit.count(id))
            resources.push_back(R"({"type":"link","id":")" + id + R"(","version":1,"content":")" + href +
                                "\"}");
    // Extra entries are added as they are, after the others: omit does not filter them, and no
    // file is added for them, so they can only refer to files gathered above.
    resources.insert(resources.end(), extraResources.begin(), extraResources.end());
    // The name game must agree with the app_id in the configuration, the two file names and the
    // name the tests pass to Client::Create.
    PackageZip("game", 1, files, resources).Write(app + "/xpromo-game.zip");
}
} // namespace nbtest
