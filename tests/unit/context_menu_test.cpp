/*
 * Checks the choices behind the page's context menu and the question asked on leaving a page. Menu
 * items are kept or dropped by kind and by what the click was over, links are compared with the
 * page's origin, and the question's wording is read in both languages. The functions are called
 * with plain values, so no window is needed.
 */
#include "core/policy/context_menu.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/policy/window_closing.h"

namespace virel {
namespace {

TEST(ContextMenuTest, KeepsWhatHelpsAndDropsWhatBreaksAOnePageClient) {
  struct Case {
    MenuItem item;
    bool kept_plain;        // no link of another site, developer tools off
    bool kept_other_site;   // over a link of another site
    bool kept_devtools;     // developer tools on
  };
  const std::vector<Case> cases = {
      {MenuItem::cut, true, true, true},          {MenuItem::copy, true, true, true},
      {MenuItem::paste, true, true, true},        {MenuItem::select_all, true, true, true},
      {MenuItem::reload, true, true, true},       {MenuItem::save, true, true, true},
      {MenuItem::other, true, true, true},        {MenuItem::open_link, true, false, true},
      {MenuItem::open_in_new_window, false, false, false}, {MenuItem::stop, false, false, false},
      {MenuItem::inspect, false, false, true},
  };
  for (const Case& c : cases) {
    const int item = static_cast<int>(c.item);
    // Empty braces leave both flags off. Each later call turns on one flag alone, so a changed
    // answer is due to that flag: open_link is lost over another site's link, and inspect appears
    // with developer tools.
    EXPECT_EQ(keep_menu_item(c.item, {}), c.kept_plain) << item;
    EXPECT_EQ(keep_menu_item(c.item, {.link_of_other_site = true}), c.kept_other_site) << item;
    EXPECT_EQ(keep_menu_item(c.item, {.devtools = true}), c.kept_devtools) << item;
  }
}

TEST(LeavesOriginTest, ComparesSchemeHostAndPort) {
  const char* page = "https://virel.tarvelin.cn/class/1";
  const std::vector<std::pair<const char*, bool>> cases = {
      {"https://virel.tarvelin.cn/class/2", false},
      {"https://virel.tarvelin.cn:443/x", false},  // the default port is no port
      {"http://virel.tarvelin.cn/class/2", true},
      {"https://virel.tarvelin.cn:8443/", true},
      {"https://evil.test/", true},
      {"https://virel.tarvelin.cn.evil.test/", true},
      {"https://user@virel.tarvelin.cn/", true},
      {"mailto:teacher@virel.tarvelin.cn", true},
      {"not a url", true},
      {"", true},
  };
  // The host is compared whole, so a longer name that merely starts with the page's host leaves
  // the origin. So do a link with a user name and text that is not an address.
  for (const auto& [link, leaves] : cases) EXPECT_EQ(leaves_origin(link, page), leaves) << link;
  // about:blank has no host to match, so even an ordinary link counts as leaving.
  EXPECT_TRUE(leaves_origin("https://virel.tarvelin.cn/", "about:blank"));
}

TEST(LeavePageQuestionTest, BothLanguagesWithMnemonics) {
  for (const Language language : {Language::chinese, Language::english}) {
    const LeavePageQuestion words = leave_page_question(language);
    EXPECT_FALSE(words.title.empty());
    // The underscore marks the letter that follows as the button's keyboard mnemonic, as in GTK
    // labels.
    EXPECT_NE(words.stay.find('_'), std::string::npos);
    EXPECT_NE(words.leave.find('_'), std::string::npos);
  }
  EXPECT_EQ(leave_page_question(Language::chinese).leave, "离开(_L)");
}

}  // namespace
}  // namespace virel
