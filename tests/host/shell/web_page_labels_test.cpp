/*
 * Checks which strings count as web-page window labels and how WebPageLabels assigns them per URL.
 * A URL keeps the first label it was given, even when it later asks for another. A different URL
 * asking for a label already taken gets the next free numeric suffix. An empty URL, or a label
 * that is not a web-page label, is refused with an error message.
 */
#include "shell/web_page_labels.h"

#include <gtest/gtest.h>

namespace marrowlark {
namespace {

TEST(WebPageLabels, OnlyThePrefixAndLowerCaseBase36) {
  struct Case {
    const char* label;
    bool ok;
  } cases[] = {
      {"web-page-1x9z", true}, {"web-page-", false}, {"web-page-ABC", false}, {"web-page-a_b", false},
      {"web-page-a-2", false}, {"main", false},      {"xweb-page-a", false},  {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_web_page_label(c.label), c.ok) << c.label;
}

TEST(WebPageLabels, AUrlKeepsItsLabelAndAnotherWithTheSameHashGetsTheNextSuffix) {
  WebPageLabels labels;
  EXPECT_EQ(*labels.assign("https://a.test/", "web-page-k3"), "web-page-k3");
  // The three URLs all ask for web-page-k3, so the second gets suffix -2 and the third -3. Yet
  // is_web_page_label refuses web-page-a-2, because the hyphen is outside base 36.
  EXPECT_EQ(*labels.assign("https://b.test/", "web-page-k3"), "web-page-k3-2");
  EXPECT_EQ(*labels.assign("https://c.test/", "web-page-k3"), "web-page-k3-3");
  EXPECT_EQ(*labels.assign("https://a.test/", "web-page-zz"), "web-page-k3") << "a URL seen before keeps its label";
  EXPECT_EQ(*labels.assign("https://b.test/", "web-page-k3"), "web-page-k3-2");

  EXPECT_EQ(labels.assign("", "web-page-k3").error(), "a web page needs a URL");
  EXPECT_EQ(labels.assign("https://d.test/", "settings").error(), "not a web-page window label");
}

}  // namespace
}  // namespace marrowlark
