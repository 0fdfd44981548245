// The seven buttons of the filter window: labels, ids, font and the two layouts.
#include <ctype.h>

#include <string>
#include <vector>

#include "tests/test_ui_support.h"

namespace {

using testing_support::sjis;

// The slot counts steps down from the first button. Slots 3 and 7 are left out, which puts a gap
// between the groups.
struct ExpectedButton {
    const char* label;
    int id;
    int slot;
};
// The order matters: entry i is compared with the i-th child window.
const ExpectedButton kButtons[] = {
    {"色抜抹消", 40123, 0},     {"色抜LOAD", 40121, 1},     {"色抜SAVE", 40122, 2},      {"手動修正Undo", 40126, 4},
    {"手動修正LOAD", 40124, 5}, {"手動修正SAVE", 40125, 6}, {"現ﾌﾚをchB先頭", 40127, 8},
};

class UiButtons : public ui_testing::UiTest {};

struct LayoutCase {
    const char* version;
    int top, step;
};

class ButtonLayout : public ui_testing::UiTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ButtonLayout, SevenButtonsInOrderWithLabelIdAndPlace) {
    // The version is set before the start, since the buttons already exist when it returns.
    h().version = GetParam().version;
    h().start();
    std::vector<HWND> buttons = headless::child_windows(h().filter_window);
    // A hard stop, because the loop indexes kButtons by window and an eighth window would read
    // past its end.
    ASSERT_EQ(buttons.size(), 7u);
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_VCENTER;
    for (size_t i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(kButtons[i].label);
        HWND b = buttons[i];
        EXPECT_EQ(b->class_name, "BUTTON");
        EXPECT_EQ(b->text, sjis(kButtons[i].label));
        EXPECT_EQ(b->id, kButtons[i].id);
        EXPECT_EQ(b->style, style);
        EXPECT_EQ(b->ex_style, 0u);
        // The last button sits at 276 + 8 * 20 = 436 in the usual layout and at 310 + 8 * 22 = 486
        // in the lowered one. At 18 pixels high, neighbours stay 2 or 4 pixels apart.
        int y = GetParam().top + kButtons[i].slot * GetParam().step;
        EXPECT_EQ(b->rect.left, 206);
        EXPECT_EQ(b->rect.top, y);
        EXPECT_EQ(b->rect.right, 206 + 100);
        EXPECT_EQ(b->rect.bottom, y + 18);
        EXPECT_EQ(b->instance, h().fp.dll_hinst);
        // Each button is given its font once, and all share the first button's font handle.
        EXPECT_EQ(b->font_messages, 1);
        EXPECT_EQ(b->font, buttons[0]->font);
    }
}

// Only a five-character version whose last two characters are "9c" moves the buttons down.
INSTANTIATE_TEST_SUITE_P(HostVersions, ButtonLayout,
                         ::testing::Values(LayoutCase{"0.99c", 310, 22}, LayoutCase{"1.09c", 310, 22},
                                           LayoutCase{"0.99k", 276, 20}, LayoutCase{"1.00", 276, 20},
                                           LayoutCase{"0.99c1", 276, 20}, LayoutCase{"10.99c", 276, 20},
                                           LayoutCase{"0.9c", 276, 20}, LayoutCase{"0.98c", 276, 20},
                                           LayoutCase{"0.99C", 276, 20}, LayoutCase{"", 276, 20}),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                             std::string name = "version_";
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "0.99c" becomes version_0_99c. The cast matters because
                             // isalnum is undefined for negative char values.
                             for (const char* c = info.param.version; *c; ++c) name += isalnum((unsigned char)*c) ? *c : '_';
                             // An empty version would leave a bare prefix, so it gets a word of
                             // its own.
                             return name + (*info.param.version ? "" : "empty");
                         });

TEST_F(UiButtons, ButtonFontIsTwelvePixelMediumGothicInShiftJis) {
    h().start();
    std::vector<HWND> buttons = headless::child_windows(h().filter_window);
    ASSERT_FALSE(buttons.empty());
    // Checking one button is enough here, as the layout test shows that the others hold the same
    // handle.
    HFONT f = buttons[0]->font;
    ASSERT_NE(f, nullptr);
    // The sign counts: in a Windows font request a positive height means the cell height, a
    // negative one the character height.
    EXPECT_EQ(f->height, 12);
    EXPECT_EQ(f->width, 0);
    EXPECT_EQ(f->escapement, 0);
    EXPECT_EQ(f->orientation, 0);
    EXPECT_EQ(f->weight, 500);
    EXPECT_EQ(f->italic, 0u);
    EXPECT_EQ(f->underline, 0u);
    EXPECT_EQ(f->strike_out, 0u);
    EXPECT_EQ(f->charset, 128u);
    EXPECT_EQ(f->out_precision, 0u);
    EXPECT_EQ(f->clip_precision, 0u);
    EXPECT_EQ(f->quality, 2u);
    EXPECT_EQ(f->pitch_and_family, 0x30u);
    EXPECT_EQ(f->face, sjis("ＭＳ Ｐゴシック"));
}

TEST_F(UiButtons, ButtonsComeWithTheFilterWindowAndLeaveItsTitleAlone) {
    h().start();
    EXPECT_EQ(headless::windows_created_by_module(), 7);
    EXPECT_EQ(h().filter_window_title(), host_title());
    // Comparing titles alone would miss a rewrite with the same text, so the number of calls is
    // checked too.
    EXPECT_EQ(h().filter_window->set_text_calls, 0);
}

}  // namespace
