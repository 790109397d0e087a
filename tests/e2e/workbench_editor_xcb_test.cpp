// The workbench's window in process on a real X display (a private Xvfb with
// the twm window manager, the xcb platform): the editor's text as the X
// server's fonts draw it, its colours on a dark desktop palette, the editor
// toolbar's pictures, and the preview of the open page. The offscreen
// platform of the other window tests has no real font metrics and no OpenGL
// composition, so faults there go unseen.
#include "components/browserhost/TWebBrowser_V1.h"
#include "tests/common/Scratch.h"
#include "tests/common/ScriptedPrompts.h"
#include "tests/e2e/book_x11.h"
#include "workbench/TPageEditor.h"
#include "workbench/uMain.h"

#include <Qsci/qscilexer.h>

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

// A page with every kind of text the HTML lexer colours: tags, attributes,
// quoted values, numbers, entities, a comment, a style sheet, a script, and
// enough lines to measure the line spacing.
const char* const kPage = "<!DOCTYPE html>\n"
                          "<html>\n"
                          "<!-- the garden's front page -->\n"
                          "<head><title>Garden</title>\n"
                          "<style>body { background: #3366cc; }</style>\n"
                          "<script>var count = 1; // roses\n"
                          "function name(s) { return 'rose ' + s; }</script>\n"
                          "</head>\n"
                          "<body class=\"main\" id='top' width=10>\n"
                          "<p>Roses &amp; tulips <b>bold</b> <unknown>x</unknown></p>\n"
                          "<p>Line eleven</p>\n"
                          "<p>Line twelve</p>\n"
                          "</body>\n"
                          "</html>\n";

// WCAG's relative luminance and contrast ratio.
double luminance(const QColor& c)
{
    const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
// Scintilla's colours are 0xBBGGRR.
QColor scintillaColour(long bgr)
{
    return QColor(int(bgr & 0xff), int(bgr >> 8 & 0xff), int(bgr >> 16 & 0xff));
}
std::string name(const QColor& c)
{
    return c.name().toStdString();
}

class EditorOnX : public testing::Test {
protected:
    void TearDown() override
    {
        w.reset();
        QApplication::setPalette(QPalette());
    }

    // Makes and shows the main window with the page open in the editor.
    void open()
    {
        page = scratch.write("site/index.html", kPage);
        w = std::make_unique<TfrmMain>();
        w->addRow(page, std::to_string(std::filesystem::file_size(page)));
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        w->OpenInEditor(page);
        ASSERT_EQ(w->EditorFile, page);
        // Every style the page uses is known once the whole text is styled.
        w->Editor->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0, -1);
    }
    long send(unsigned message, unsigned long w1 = 0, long l = 0) const
    {
        return w->Editor->SendScintilla(message, w1, l);
    }
    // The styles the page's text is drawn in.
    std::set<int> stylesInUse() const
    {
        std::set<int> styles;
        const long length = send(QsciScintillaBase::SCI_GETLENGTH);
        for (long at = 0; at < length; ++at)
            styles.insert(int(send(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(at))));
        return styles;
    }
    // What the screen shows of the editor's text area.
    QImage editorOnScreen() const
    {
        QWidget* viewport = w->Editor->viewport();
        const QPoint at = viewport->mapTo(w.get(), QPoint(0, 0));
        return w->screen()
            ->grabWindow(w->winId(), at.x(), at.y(), viewport->width(), viewport->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    Scratch scratch;
    ScriptedPrompts scripted;
    std::string page;
    std::unique_ptr<TfrmMain> w;
};

// The tops of the line numbers' ink, one a line: rows of the number margin
// that differ from the margin's own colour start a band; the top of each band.
std::vector<int> numberTops(const QImage& image, int marginWidth)
{
    const QRgb paper = image.pixel(1, image.height() - 2);
    std::vector<int> tops;
    bool inInk = false;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < marginWidth && !ink; ++x)
            ink = contrast(QColor(image.pixel(x, y)), QColor(paper)) >= 1.5;
        if (ink && !inInk)
            tops.push_back(y);
        inInk = ink;
    }
    return tops;
}

TEST_F(EditorOnX, LinesAreAtLeastTwelvePixelsHigh)
{
    ASSERT_NO_FATAL_FAILURE(open());
    const int dpi = w->Editor->logicalDpiY();
    const long textHeight = send(QsciScintillaBase::SCI_TEXTHEIGHT, 0);
    std::cout << "line height " << textHeight << " px at " << dpi << " dpi\n";
    EXPECT_GE(textHeight, 12);

    std::set<int> styles = stylesInUse();
    styles.insert(QsciScintillaBase::STYLE_DEFAULT);
    styles.insert(QsciScintillaBase::STYLE_LINENUMBER);
    for (int style : styles) {
        const double points = send(QsciScintillaBase::SCI_STYLEGETSIZEFRACTIONAL, unsigned(style)) / 100.0;
        EXPECT_GE(points * dpi / 72.0, 11.99) << "style " << style << ": " << points << " pt at " << dpi << " dpi";
    }

    // On the screen: the line numbers' tops lie a line apart. The screen's
    // pixels are the window's device pixels (more than one a unit when Qt
    // scales the window).
    const int margin = int(send(QsciScintillaBase::SCI_GETMARGINWIDTHN, 0));
    const int lines = int(send(QsciScintillaBase::SCI_GETLINECOUNT));
    const double scale = w->devicePixelRatioF();
    std::vector<int> tops;
    (void)QTest::qWaitFor(
        [&] {
            tops = numberTops(editorOnScreen(), int(margin * scale));
            return int(tops.size()) >= std::min(lines, 10);
        },
        10000);
    ASSERT_GE(int(tops.size()), std::min(lines, 10)) << "line numbers on the screen: " << tops.size();
    double smallest = 1e9;
    for (std::size_t i = 1; i < tops.size(); ++i)
        smallest = std::min(smallest, (tops[i] - tops[i - 1]) / scale);
    std::cout << "line numbers on the screen " << smallest << " px apart at the least (" << scale
              << " device pixels a pixel)\n";
    EXPECT_GE(smallest, 12);
    EXPECT_NEAR(smallest, textHeight, 1);
}

TEST_F(EditorOnX, StaysReadableOnADarkPalette)
{
    QPalette dark;
    for (const auto& [role, colour] : {std::pair{QPalette::Window, QColor(0x2b, 0x2b, 0x2b)},
                                       {QPalette::WindowText, QColor(0xe6, 0xe6, 0xe6)},
                                       {QPalette::Base, QColor(0x1e, 0x1e, 0x1e)},
                                       {QPalette::AlternateBase, QColor(0x2a, 0x2a, 0x2a)},
                                       {QPalette::Text, QColor(0xe6, 0xe6, 0xe6)},
                                       {QPalette::Button, QColor(0x35, 0x35, 0x35)},
                                       {QPalette::ButtonText, QColor(0xe6, 0xe6, 0xe6)}})
        dark.setColor(role, colour);
    QApplication::setPalette(dark);
    ASSERT_NO_FATAL_FAILURE(open());

    // Plain text (the default style and the lexer's text outside tags) is
    // dark on light paper, 4.5:1 at least. The lexer's syntax colours are
    // QScintilla's own, made for white paper (its comment olive is 4.2:1
    // there); they must keep 3:1, which a dark paper or the palette's light
    // text in their place would not.
    std::set<int> styles = stylesInUse();
    styles.insert(QsciScintillaBase::STYLE_DEFAULT);
    double weakestPlain = 100, weakestSyntax = 100;
    for (int style : styles) {
        const QColor paper = scintillaColour(send(QsciScintillaBase::SCI_STYLEGETBACK, unsigned(style)));
        const QColor ink = scintillaColour(send(QsciScintillaBase::SCI_STYLEGETFORE, unsigned(style)));
        const bool plain = style == 0 || style == QsciScintillaBase::STYLE_DEFAULT;
        EXPECT_GE(luminance(paper), 0.5) << "style " << style << " has dark paper " << name(paper);
        EXPECT_GE(contrast(ink, paper), plain ? 4.5 : 3.0)
            << "style " << style << ": " << name(ink) << " on " << name(paper);
        double& weakest = plain ? weakestPlain : weakestSyntax;
        weakest = std::min(weakest, contrast(ink, paper));
    }
    std::cout << styles.size() << " styles; weakest contrast: plain text " << weakestPlain << ":1, syntax "
              << weakestSyntax << ":1\n";
    const QColor defaultPaper =
        scintillaColour(send(QsciScintillaBase::SCI_STYLEGETBACK, QsciScintillaBase::STYLE_DEFAULT));
    const QColor caret = scintillaColour(send(QsciScintillaBase::SCI_GETCARETFORE));
    std::cout << "caret " << name(caret) << " on " << name(defaultPaper) << ": " << contrast(caret, defaultPaper)
              << ":1\n";
    EXPECT_GE(contrast(caret, defaultPaper), 4.5) << name(caret) << " on " << name(defaultPaper);

    // The pictures of the tag and alignment buttons stand on the toolbar:
    // some pixel of each must stand out from the palette's button colour.
    const QColor button = QApplication::palette().color(QPalette::Button);
    for (const char* buttonName :
         {"ToolButton20", "ToolButton16", "ToolButton17", "ToolButton9", "ToolButton10", "ToolButton11"}) {
        auto* tool = w->findChild<QToolButton*>(QLatin1String(buttonName));
        ASSERT_TRUE(tool) << buttonName;
        const QImage picture = tool->icon().pixmap(22).toImage().convertToFormat(QImage::Format_ARGB32);
        double best = 1;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                // The pixel as drawn over the button.
                const double a = c.alphaF();
                const QColor shown = QColor::fromRgbF(float(a * c.redF() + (1 - a) * button.redF()),
                                                      float(a * c.greenF() + (1 - a) * button.greenF()),
                                                      float(a * c.blueF() + (1 - a) * button.blueF()));
                best = std::max(best, contrast(shown, button));
            }
        std::cout << buttonName << ": best contrast " << best << ":1 on " << name(button) << "\n";
        EXPECT_GE(best, 3.0) << buttonName << " hardly shows on " << name(button);
    }
}

TEST_F(EditorOnX, PreviewShowsTheOpenPage)
{
    ASSERT_NO_FATAL_FAILURE(open());
    w->PageControl2->setCurrentWidget(w->tsPreview);
    const QUrl address = QUrl::fromLocalFile(QString::fromStdString(page));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->Preview->LocationURL() == address; }, 60000))
        << w->Preview->LocationURL().toString().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->Preview->LocationName() == QLatin1String("Garden"); }, 60000))
        << w->Preview->LocationName().toStdString();
    // The page's style sheet gives it its background on the screen.
    const auto pageColourShown = [&] {
        const QImage shown = w->screen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        int n = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                n += shown.pixel(x, y) == qRgb(0x33, 0x66, 0xcc);
        return n >= 10000;
    };
    EXPECT_TRUE(QTest::qWaitFor(pageColourShown, 60000)) << "the page's background is not on the screen";
    // Back in the editor, the window goes on working.
    w->PageControl2->setCurrentWidget(w->tsEditor);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->Editor->isVisible(); }, 10000));
}

} // namespace

int main(int argc, char** argv)
{
    return e2e::runTestsOnVirtualDisplay(argc, argv, e2e::Frames::twm, [](int& qtArgc, char** qtArgv) {
        // The test environment may say offscreen; this test needs the X display.
        qputenv("QT_QPA_PLATFORM", "xcb");
        QApplication app(qtArgc, qtArgv);
        QApplication::setApplicationName(QStringLiteral("Pagora"));
        return RUN_ALL_TESTS();
    });
}
