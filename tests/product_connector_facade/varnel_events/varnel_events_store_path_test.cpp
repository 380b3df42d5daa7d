// Where the legacy events' store goes, from the report store's path.
#include <gtest/gtest.h>

#include <string>

#include "product_connector_facade/varnel_events/varnel_events_dispatcher.h"

namespace {

// The file name after the last separator is replaced. A root keeps its own separator, so C:/ stays
// as it is, while a deeper folder is joined with a backslash, so /srv/db/ becomes /srv/db\. A bare
// or empty path gives the bare store name.
TEST(VarnelEventsStorePath, TheStoreGoesIntoTheFolderOfTheReportStore) {
  const struct {
    const char16_t* report;
    const char16_t* store;
  } cases[] = {
      {u"D:\\data\\report_offline.db", u"D:\\data\\varnel_events_offline.db"},
      {u"D:\\data\\", u"D:\\data\\varnel_events_offline.db"},
      {u"C:\\report_offline.db", u"C:\\varnel_events_offline.db"},
      {u"C:/report_offline.db", u"C:/varnel_events_offline.db"},
      {u"\\report_offline.db", u"\\varnel_events_offline.db"},
      {u"/srv/db/report_offline.db", u"/srv/db\\varnel_events_offline.db"},
      {u"C:report_offline.db", u"C:\\varnel_events_offline.db"},
      {u"report_offline.db", u"varnel_events_offline.db"},
      {u"", u"varnel_events_offline.db"},
  };
  for (const auto& c : cases) {
    const auto path = product_connector_facade::VarnelEventsStorePath(yzo::types::basic_string_t<char16_t>(c.report));
    // Built from pointer and length, so a stray NUL or a wrong size in the result would show.
    EXPECT_EQ(std::u16string(path.data(), path.size()), c.store);
  }
}

}  // namespace
