#include "NetPictures.h"

#include "Raster.h"

namespace bundle {

namespace {

const Rgba kPanel{0.11f, 0.13f, 0.18f, 0.92f};
const Rgba kPanelLight{0.2f, 0.24f, 0.32f, 0.92f};
const Rgba kAccent{1.0f, 0.55f, 0.1f, 1};
const Rgba kNetwork{0.23f, 0.35f, 0.6f, 1};
const Rgba kWhite{1, 1, 1, 1};

platform::Image blank(int w, int h, Rgba c = {1, 1, 1, 0}) {
    platform::Image im(w, h);
    im.fill(std::uint8_t(c.r * 255), std::uint8_t(c.g * 255), std::uint8_t(c.b * 255),
            std::uint8_t(c.a * 255));
    return im;
}

// A head-and-shoulders figure in the box.
void person(Raster& r, float x, float y, float size, Rgba c) {
    r.circle(x + size / 2, y + size * 0.36f, size * 0.2f, c);
    r.rect(x + size * 0.18f, y + size * 0.6f, size * 0.64f, size * 0.36f, size * 0.16f, c);
}

// The way in or out: an arrow pointing right, into a door frame open to its left (in) or out
// of one open to its right (out). No words: the same picture serves every language.
enum class Way { In, Out };

platform::Image plate(Way way, Rgba colour) {
    platform::Image im = blank(200, 70);
    Raster r(im);
    r.rectGradient(0, 0, 200, 70, 14, mix(colour, kWhite, 0.2f), colour);
    r.rect(10, 10, 50, 50, 10, Rgba{1, 1, 1, 0.2f});
    person(r, 10, 10, 50, kWhite);
    // The frame: top, bottom and the closed side; the arrow passes through the open side.
    const float left = way == Way::In ? 140 : 76, right = left + 30;
    const float closed = way == Way::In ? right : left;
    r.line(left, 17, right, 17, 4, kWhite);
    r.line(left, 53, right, 53, 4, kWhite);
    r.line(closed, 17, closed, 53, 4, kWhite);
    const float from = way == Way::In ? 80 : 90, tip = way == Way::In ? 162 : 186;
    r.line(from, 35, tip - 10, 35, 6, kAccent);
    r.triangle(tip, 35, tip - 14, 24, tip - 14, 46, kAccent);
    return im;
}

}  // namespace

std::vector<FrontPicture> netPictures() {
    std::vector<FrontPicture> out;
    out.push_back({"sn_login.png", plate(Way::In, kNetwork)});
    out.push_back({"sn_logout.png", plate(Way::Out, mix(kNetwork, kPanel, 0.5f))});

    platform::Image bg = blank(480, 320, {0.93f, 0.94f, 0.95f, 1});
    {
        Raster r(bg);
        r.rectGradient(0, 0, 480, 64, 0, kPanelLight, kPanel);
        r.rect(0, 64, 480, 3, 0, kAccent);
        r.rect(76, 72, 327, 51, 10, Rgba{0.8f, 0.82f, 0.86f, 1});  // around the text field
    }
    out.push_back({"sn_bg.png", bg});

    platform::Image button = blank(88, 88);
    {
        Raster r(button);
        r.rectGradient(2, 2, 84, 40, 10, Rgba{0.55f, 0.57f, 0.6f, 1}, Rgba{0.4f, 0.42f, 0.45f, 1});
        // The lit state: a deep orange, so its white label reads.
        r.rectGradient(2, 46, 84, 40, 10, Rgba{0.86f, 0.42f, 0.06f, 1}, Rgba{0.7f, 0.3f, 0.02f, 1});
    }
    out.push_back({"btn2.png", button});

    platform::Image face = blank(48, 48, {0.8f, 0.82f, 0.85f, 1});
    {
        Raster r(face);
        person(r, 4, 6, 40, Rgba{0.55f, 0.58f, 0.62f, 1});
    }
    out.push_back({"noprofile.png", face});

    platform::Image badge = blank(16, 16);
    {
        Raster r(badge);
        r.rect(0, 0, 16, 16, 3, kNetwork);
        r.circle(8, 6, 3, kWhite);
        r.rect(3, 10, 10, 5, 2, kWhite);
    }
    out.push_back({"sn_icon.png", badge});

    // The login dialog's own pictures: its icon, close button and the login button styles.
    const std::string dialog = "SNConnect.bundle/images/";
    out.push_back({dialog + "snicon.png", badge});
    platform::Image close = blank(24, 24);
    {
        Raster r(close);
        r.circle(12, 12, 11, Rgba{0.35f, 0.37f, 0.4f, 1});
        r.line(7, 7, 17, 17, 2.5f, kWhite);
        r.line(17, 7, 7, 17, 2.5f, kWhite);
    }
    out.push_back({dialog + "close.png", close});
    const Rgba pressed = mix(kNetwork, kPanel, 0.6f);
    out.push_back({dialog + "login.png", plate(Way::In, kNetwork)});
    out.push_back({dialog + "login_down.png", plate(Way::In, pressed)});
    out.push_back({dialog + "login2.png", plate(Way::In, kNetwork)});
    out.push_back({dialog + "login2_down.png", plate(Way::In, pressed)});
    out.push_back({dialog + "logout.png", plate(Way::Out, mix(kNetwork, kPanel, 0.5f))});
    out.push_back({dialog + "logout_down.png", plate(Way::Out, pressed)});
    return out;
}

}  // namespace bundle
