// TWebBrowser_V1: addresses made from paths and web addresses, the five
// operations with their statuses, and the five events, on real pages.
#include "components/browserhost/TWebBrowser_V1.h"
#include "tests/common/Scratch.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>
#include <gtest/gtest.h>

using testing_support::Scratch;

namespace {

// Builds a minimal page whose title and body are both the given text, so a test can tell which
// page loaded by reading the title back; the text goes in unescaped, so callers pass plain words.
std::string page(const std::string& title)
{
    return "<html><head><title>" + title + "</title></head><body>" + title + "</body></html>";
}

// Waits until the control reports the title, i.e. the page has loaded.
bool waitForTitle(TWebBrowser_V1& wb, const QString& title)
{
    // QTest::qWaitFor processes events between checks for up to 20000 ms; the result is false if
    // the title never matches, as when a navigation was refused and the earlier page's title
    // remains.
    return QTest::qWaitFor([&] { return wb.LocationName() == title; }, 20000);
}

// One row of the address table: a raw input string and the fully encoded address expected back
// from it.
struct AddressCase {
    const char* input;
    const char* expected; // QUrl::toString(FullyEncoded), or "" for no address
};

class AddressFor : public testing::TestWithParam<AddressCase> {};

TEST_P(AddressFor, MakesTheAddress)
{
    // addressFor is called statically with no control and no page load, so these cases check
    // address building on its own.
    const QUrl url = TWebBrowser_V1::addressFor(QString::fromUtf8(GetParam().input));
    // The FullyEncoded form makes escapes visible: in the second row a space becomes %20, '#'
    // becomes %23 and '%' becomes %25, so those characters stay part of the file name instead of
    // starting a fragment or an escape. Any case of "file:" comes back lower-case, and empty or
    // blank input gives an empty address.
    EXPECT_EQ(url.toString(QUrl::FullyEncoded).toStdString(), GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Paths, AddressFor,
    testing::Values(
        AddressCase{"File:///tmp/book/index.html", "file:///tmp/book/index.html"},
        AddressCase{"FILE:///tmp/a b/c#1 50%.html", "file:///tmp/a%20b/c%231%2050%25.html"},
        AddressCase{"/tmp/x?y.htm", "file:///tmp/x%3Fy.htm"},
        AddressCase{"http://example.com/a?b=1#c", "http://example.com/a?b=1#c"},
        AddressCase{"www.example.com", "http://www.example.com"},
        AddressCase{"about:blank", "about:blank"},
        AddressCase{"", ""},
        AddressCase{"   ", ""}));
// clang-format on

class Browser : public testing::Test {
protected:
    // Members are destroyed in reverse order, so wb goes before the scratch area whose files it
    // shows.
    Scratch scratch;
    TWebBrowser_V1 wb;
};

// Local files whose names hold characters that mean something in an address.
class LocalNames : public Browser, public testing::WithParamInterface<const char*> {};

TEST_P(LocalNames, OpensTheFileAsFileUrl)
{
    const std::string path = scratch.write(GetParam(), page("Named"));
    ASSERT_EQ(wb.Navigate(QString::fromStdString("File://" + path)), TWebBrowser_V1::S_OK);
    // On failure the message prints the title actually shown, which tells a wrong page from no
    // page.
    EXPECT_TRUE(waitForTitle(wb, "Named")) << wb.LocationName().toStdString();
}

TEST_F(Browser, OpensAPlainPath)
{
    // A bare path, not an address, whose name holds a space, '#' and '%': it must be taken as a
    // file name rather than parsed as an address.
    const std::string path = scratch.write("a b#c%d.html", page("Plain"));
    ASSERT_EQ(wb.Navigate(QString::fromStdString(path)), TWebBrowser_V1::S_OK);
    EXPECT_TRUE(waitForTitle(wb, "Plain"));
}

// Each name holds a character with meaning in an address; "pct%41 %.html" only loads if %41 is
// kept literally and not decoded, and "sub dir/q?.html" puts a space in a folder and '?' in the
// name.
INSTANTIATE_TEST_SUITE_P(Names, LocalNames,
                         testing::Values("plain.html", "with space.html", "hash#1.html", "pct%41 %.html",
                                         "sub dir/q?.html"));

TEST_F(Browser, FragmentOfAnExistingPageOpensThePage)
{
    const std::string path = scratch.write("index.html", page("Index"));
    // Unlike "hash#1.html", no file here is named with the '#part' suffix, and the test expects
    // the page itself to load with "part" kept as the address fragment.
    ASSERT_EQ(wb.Navigate(QString::fromStdString("File://" + path + "#part")), TWebBrowser_V1::S_OK);
    EXPECT_TRUE(waitForTitle(wb, "Index"));
    EXPECT_EQ(wb.LocationURL().fragment().toStdString(), "part");
}

TEST_F(Browser, EmptyAddressFailsAndLoadsNothing)
{
    QSignalSpy begin(&wb, &TWebBrowser_V1::DownloadBegin);
    // A null QString and a blank string are both refused with E_INVALIDARG, and the spy confirms
    // that no DownloadBegin was raised for either.
    EXPECT_EQ(wb.Navigate(QString()), TWebBrowser_V1::E_INVALIDARG);
    EXPECT_EQ(wb.Navigate(QStringLiteral("  ")), TWebBrowser_V1::E_INVALIDARG);
    EXPECT_EQ(begin.count(), 0);
    // A page navigated to afterwards shows, and it is the first page of the
    // history: the refused addresses loaded nothing before it.
    const std::string later = scratch.write("later.html", page("Later"));
    ASSERT_EQ(wb.Navigate(QString::fromStdString(later)), TWebBrowser_V1::S_OK);
    ASSERT_TRUE(waitForTitle(wb, "Later"));
    // GoBack failing from "Later" shows the refused calls left no history entry before it.
    EXPECT_EQ(wb.GoBack(), TWebBrowser_V1::E_FAIL);
}

TEST_F(Browser, HistoryMovesBackAndForwardAndFailsAtItsEnds)
{
    // A fresh control has no history, so both directions report E_FAIL rather than succeeding with
    // no effect.
    EXPECT_EQ(wb.GoBack(), TWebBrowser_V1::E_FAIL);
    EXPECT_EQ(wb.GoForward(), TWebBrowser_V1::E_FAIL);

    const std::string a = scratch.write("a.html", page("A"));
    const std::string b = scratch.write("b.html", page("B"));
    // The return value is not checked here; waitForTitle is what proves the load.
    wb.Navigate(QString::fromStdString(a));
    ASSERT_TRUE(waitForTitle(wb, "A"));
    // With one page in the history there is still nothing behind it.
    EXPECT_EQ(wb.GoBack(), TWebBrowser_V1::E_FAIL);
    wb.Navigate(QString::fromStdString(b));
    ASSERT_TRUE(waitForTitle(wb, "B"));
    EXPECT_EQ(wb.GoForward(), TWebBrowser_V1::E_FAIL);

    // After GoBack the control shows A with B ahead; each end of the two-page history is then
    // checked to fail again.
    EXPECT_EQ(wb.GoBack(), TWebBrowser_V1::S_OK);
    EXPECT_TRUE(waitForTitle(wb, "A"));
    EXPECT_EQ(wb.GoBack(), TWebBrowser_V1::E_FAIL);
    EXPECT_EQ(wb.GoForward(), TWebBrowser_V1::S_OK);
    EXPECT_TRUE(waitForTitle(wb, "B"));
    EXPECT_EQ(wb.GoForward(), TWebBrowser_V1::E_FAIL);
}

TEST_F(Browser, RefreshReloadsTheFileAndStopSucceeds)
{
    const std::string a = scratch.write("a.html", page("Before"));
    wb.Navigate(QString::fromStdString(a));
    ASSERT_TRUE(waitForTitle(wb, "Before"));
    // The same file is overwritten after it showed, so only a real reload from disk brings the new
    // title.
    scratch.write("a.html", page("After"));
    EXPECT_EQ(wb.Refresh(), TWebBrowser_V1::S_OK);
    EXPECT_TRUE(waitForTitle(wb, "After"));
    // Stop is called after the load has finished and still returns S_OK.
    EXPECT_EQ(wb.Stop(), TWebBrowser_V1::S_OK);
}

TEST_F(Browser, RaisesTheFiveEventsWhileAPageLoads)
{
    // Each handler appends a tag, so the list's order is the order the events were raised.
    QStringList events;
    QObject::connect(&wb, &TWebBrowser_V1::BeforeNavigate,
                     [&](const QString& url, int, const QString&, const QByteArray&, const QString&, bool*) {
                         events << "BeforeNavigate " + url;
                     });
    QObject::connect(&wb, &TWebBrowser_V1::DownloadBegin, [&] { events << "DownloadBegin"; });
    QObject::connect(&wb, &TWebBrowser_V1::NavigateComplete,
                     [&](const QString& url) { events << "NavigateComplete " + url; });
    QObject::connect(&wb, &TWebBrowser_V1::DownloadComplete, [&] { events << "DownloadComplete"; });
    QObject::connect(&wb, &TWebBrowser_V1::TitleChange, [&](const QString& text) { events << "TitleChange " + text; });

    const std::string a = scratch.write("a b.html", page("Events"));
    const QString url = QUrl::fromLocalFile(QString::fromStdString(a)).toString();
    wb.Navigate(QString::fromStdString("File://" + a));
    // Both the end of the download and the title are awaited, since TitleChange's place relative
    // to the other events is not checked; only the four load events are ordered below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.contains("DownloadComplete"); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.contains("TitleChange Events"); }, 20000));

    const auto at = [&](const QString& e) { return events.indexOf(e); };
    // BeforeNavigate must be the very first event, at index 0; indexOf gives -1 for a missing
    // event, which fails the comparisons that follow.
    EXPECT_EQ(at("BeforeNavigate " + url), 0) << events.join(" | ").toStdString();
    EXPECT_GT(at("DownloadBegin"), at("BeforeNavigate " + url));
    EXPECT_GT(at("NavigateComplete " + url), at("DownloadBegin"));
    EXPECT_GT(at("DownloadComplete"), at("NavigateComplete " + url));
}

// A link followed inside an iframe: its BeforeNavigate is followed by its
// completion, as a page's own load is, so that a busy indicator the one
// switches on is switched off by the other.
TEST_F(Browser, EveryBeforeNavigateIsFollowedByItsCompletion)
{
    // The framed page follows its link when asked by a message (the outer
    // page cannot reach into a frame of another file).
    scratch.write("inner.html", "<html><body><a id='l' href='next.html'>next</a>"
                                "<script>onmessage = () => document.getElementById('l').click();</script>"
                                "</body></html>");
    scratch.write("next.html", page("Next"));
    const std::string outer =
        scratch.write("outer.html",
                      "<html><head><title>Outer</title></head><body><iframe src='inner.html'></iframe></body></html>");
    QStringList events;
    QObject::connect(&wb, &TWebBrowser_V1::BeforeNavigate,
                     [&](const QString& url, int, const QString&, const QByteArray&, const QString&, bool*) {
                         events << "BeforeNavigate " + url;
                     });
    QObject::connect(&wb, &TWebBrowser_V1::NavigateComplete,
                     [&](const QString& url) { events << "NavigateComplete " + url; });
    // Whether every BeforeNavigate so far has a completion after it.
    const auto settled = [&] {
        // open counts BeforeNavigate events not yet closed; a NavigateComplete resets it to zero
        // instead of decrementing, so one completion settles all pending starts: "BeforeNavigate
        // outer, BeforeNavigate inner, NavigateComplete outer" gives 2 then 0, which is settled.
        int open = 0;
        for (const QString& e : events)
            open = e.startsWith("BeforeNavigate") ? open + 1 : e.startsWith("NavigateComplete") ? 0 : open;
        return open == 0;
    };
    const auto url = [&](const char* name) {
        // Gives the address in the form events report for a file in the scratch area.
        return QUrl::fromLocalFile(QString::fromStdString(scratch.path(name))).toString();
    };

    // The page's load ends once its frames have loaded.
    wb.Navigate(QString::fromStdString(outer));
    // The outer page's completion is awaited first; by then the frame's own BeforeNavigate must
    // already be in the list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.contains("NavigateComplete " + url("outer.html")); }, 20000))
        << events.join(" | ").toStdString();
    EXPECT_TRUE(events.contains("BeforeNavigate " + url("inner.html"))) << events.join(" | ").toStdString();
    // Every start seen during the load must be closed by a completion within 5 seconds.
    EXPECT_TRUE(QTest::qWaitFor(settled, 5000)) << events.join(" | ").toStdString();

    // Clearing makes settled and last() look only at events from the link.
    events.clear();
    // The message reaches the frame's onmessage handler, which clicks the link inside the frame.
    wb.view()->page()->runJavaScript("frames[0].postMessage('go', '*')");
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.contains("BeforeNavigate " + url("next.html")); }, 20000))
        << events.join(" | ").toStdString();
    EXPECT_TRUE(QTest::qWaitFor(settled, 5000)) << events.join(" | ").toStdString();
    // The last event must be the frame's completion for next.html, while the title stays "Outer"
    // because only the frame moved.
    EXPECT_EQ(events.last().toStdString(), ("NavigateComplete " + url("next.html")).toStdString());
    EXPECT_EQ(wb.LocationName().toStdString(), "Outer");
}

TEST_F(Browser, CancelInBeforeNavigateKeepsThePage)
{
    const std::string a = scratch.write("a.html", page("Kept"));
    const std::string b = scratch.write("b.html", page("Refused"));
    wb.Navigate(QString::fromStdString(a));
    ASSERT_TRUE(waitForTitle(wb, "Kept"));

    const std::string c = scratch.write("c.html", page("After"));
    // Counts calls so the checks below run only once the refused navigation has actually been
    // offered to the handler.
    int asked = 0;
    QObject::connect(&wb, &TWebBrowser_V1::BeforeNavigate,
                     [&](const QString& url, int, const QString&, const QByteArray&, const QString&, bool* cancel) {
                         ++asked;
                         *cancel = url.endsWith(QLatin1String("b.html"));
                     });
    wb.Navigate(QString::fromStdString(b));
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked > 0; }, 20000));
    // Cancelling left the earlier page showing.
    EXPECT_EQ(wb.LocationName().toStdString(), "Kept");
    // The next page shows, and one step back from it is the kept page: the
    // refused one never entered the history.
    wb.Navigate(QString::fromStdString(c));
    ASSERT_TRUE(waitForTitle(wb, "After"));
    EXPECT_EQ(wb.GoBack(), TWebBrowser_V1::S_OK);
    EXPECT_TRUE(waitForTitle(wb, "Kept"));
    // The history holds only Kept and After, so a second step back fails.
    EXPECT_EQ(wb.GoBack(), TWebBrowser_V1::E_FAIL);
}

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is built, so Qt uses the offscreen platform and the tests run
    // without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
