#include "RequiredFiles.h"

#include <sstream>

#include "platform/Files.h"

namespace bundle {

namespace {

// One name or brace pattern a line; "#" starts a comment.
const char* const kRequired = R"(
# models
j5_ingame_v02_big.POD
j5_color_your_world.POD
j5_car_configurator_v02.POD
bubbleBurst_02.POD
Level{1..5}.POD
# textures the code names
j5_brake_light_on.png
j5_reverse_light_on.png
j5_upper_brake_light_on.png
tire256.png
sprite128v2.png
bust_white_02.png
LightMap03.png
blobblack_256.png
BG.png
bust_0{1..4}.png
bust_{blue,brown,green,red,yellow}_0{1..4}.png
paint_{blue,brown,green,red,yellow,black}.png
j5_{arctic,red,graphite,yellow,blue,lime,violet,orange,black}_512.png
wheel_00{1..5}.png
# pictures
splash.jpg
loading_splash.png
tap_to_start_{en,de}.png
background.png
objective_popup2.png
loading_gra.png
loading.png
loading_nos.png
QOR_loading_bg.jpg
QOR_loading_bg.png
Engine_button.png
heading_bar.png
tsp_num.png
tsp_dot.png
tsmap{0..2}.png
firstcam_BG.png
firstcam_km_pin.png
firstcam_power_01_pin.png
firstcam_wheel.png
artwork_pic.png
map.png
artwork_image03.png
artwork_image04.png
board2.png
QOR_logo_B.png
image_mo.jpg
text0{1..6}.png
text00{1..6}.png
c0{1..3}.png
trelk_logo.png
mpobix.png
btn.png
btn2.png
sn_login.png
sn_logout.png
sn_bg.png
sn_icon.png
noprofile.png
SNConnect.bundle/images/{snicon,close,login,login_down,login2,login2_down,logout,logout_down}.png
# sprite animations and their pictures
QOR_menu.anu
QOR_res_menu_v01.png
tutorial_ingame.anu
tutorial.png
mainMenuBg.anu
bgImage.png
media_picture.anu
media_picture0{1,2}.jpg
tsp_icon.anu
sign_icon.png
tsp_effect.anu
tsp_effect.png
# fonts
qor_{TitleFonts,ItemFonts,EffectFonts,Fonts_Result,numFonts}.png
font.xml
# menus
{mainMenuFULL,mainMenuSelectCar_0,mainMenuSelectCar_1,ConeSlalom,ColorYourWorld}.xml
{TravellingJ5Man_new,TravellingJ5Man_0,TravellingJ5Man_1,makingOfMenu}.xml
{aboutMenu,optionMenu,leaderboardMenu,deleteMenu,mediaMenu,configuratorMenuFREE}.xml
{yesNo,ingameRetryYesNo,ingameArtwork,artworkMenu}.xml
ingameMenu_{Free,Artwork,Color,TJM}.xml
{ingameConeChallenge,ingameConeChallengeResult,ingameCCResultFailPass}.xml
ingameTimeUpMenu{Free,Artwork,Color}.xml
# text and data
{en,de}/Localizable.strings
Info.plist
RMS.txt
PNGpackinglist.txt
backgroundMusic.xml
carinfo_0.xml
coneDataLevel{1..5}.xml
{0..2}_{0..9}.ts
triangle{1..57}.shape
# sounds
{select03,popup,list_on,select_fail}.wav
{drive_loop1,drive_loop2,skid4,shift01,start_engine}.wav
{cone_pass,hit_cone_correct,hit_cone}.wav
{splash_fail,splash_success}.wav
tjm_{select,back,pass,fail}.wav
# music
DaR105_02_ErudezUrizoza.mp3
# films
{j5_logo_opening,trelklogo_fullscreen,qorEN_tutorial,qorDe_tutorial}.m4v
{color_ur_world,traveling_j5_man,qor_j5,full_lenght_eng,full_lenght_ger}.m4v
)";

std::vector<std::string> parse() {
    std::vector<std::string> out;
    std::istringstream lines(kRequired);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        for (std::string& name : expandBraces(line)) {
            out.push_back(std::move(name));
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> expandBraces(const std::string& pattern) {
    const std::size_t open = pattern.find('{');
    const std::size_t close = open == std::string::npos ? open : pattern.find('}', open);
    if (close == std::string::npos) {
        return {pattern};
    }
    const std::string head = pattern.substr(0, open);
    const std::string body = pattern.substr(open + 1, close - open - 1);
    std::vector<std::string> choices;
    if (const std::size_t dots = body.find(".."); dots != std::string::npos) {
        const int first = std::stoi(body.substr(0, dots));
        const int last = std::stoi(body.substr(dots + 2));
        for (int i = first; i <= last; ++i) {
            choices.push_back(std::to_string(i));
        }
    } else {
        std::istringstream parts(body);
        for (std::string part; std::getline(parts, part, ',');) {
            choices.push_back(part);
        }
    }
    std::vector<std::string> out;
    for (const std::string& choice : choices) {
        for (std::string& rest : expandBraces(pattern.substr(close + 1))) {
            out.push_back(head + choice + rest);
        }
    }
    return out;
}

const std::vector<std::string>& requiredBundleFiles() {
    static const std::vector<std::string> files = parse();
    return files;
}

std::vector<std::string> checkRequiredFiles(const std::string& dir) {
    std::vector<std::string> gaps;
    for (const std::string& name : requiredBundleFiles()) {
        if (!platform::fileExists(dir + "/" + name)) {
            gaps.push_back("\"" + name + "\": required, missing");
        }
    }
    return gaps;
}

}  // namespace bundle
