// A page printed to a PDF file: the file name offered for it, and its title
// written into the file (read back with pdfinfo).
#include "components/bookfiles/PrintFile.h"

#include "tests/common/Scratch.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace bookfiles;
using namespace testing_support;

namespace {

TEST(PdfFileName, KeepsTheWholeTitleAndReplacesWhatNoFileNameHolds)
{
    // The file name, and the document name that has the print dialog offer
    // it (the dialog cuts at the last full stop before more than white space).
    const struct {
        std::string title, name, dialogName;
    } cases[] = {
        {"I/O: Input and Output", "I_O_ Input and Output.pdf", "I_O_ Input and Output.pdf"},
        {"What's New In Python 3.11", "What's New In Python 3.11.pdf", "What's New In Python 3.11.pdf"},
        {"a.b c.d", "a.b c.d.pdf", "a.b c.d.pdf"},
        {"Roses, tulips & asters", "Roses, tulips & asters.pdf", "Roses, tulips & asters"},
        {"a\\b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i.pdf", "a_b_c_d_e_f_g_h_i.pdf"},
        {std::string("tab\tline\nnul", 12) + std::string(1, '\0') + "del\x7F", "tab_line_nul_del_.pdf",
         "tab_line_nul_del_.pdf"},
        {"Caf\xC3\xA9 & cr\xC3\xA8me (2) #1 [x] {y} 'z' ~%", "Caf\xC3\xA9 & cr\xC3\xA8me (2) #1 [x] {y} 'z' ~%.pdf",
         "Caf\xC3\xA9 & cr\xC3\xA8me (2) #1 [x] {y} 'z' ~%"},
        {"", "print.pdf", "print.pdf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pdfFileName(c.title), c.name) << c.title;
        EXPECT_EQ(pdfDialogName(c.title), c.dialogName) << c.title;
    }

    // Too long for a file name: cut at the end of a character, ".pdf" kept.
    std::string accents;
    for (int i = 0; i < 200; ++i)
        accents += "\xC3\xA9";
    for (const std::string& title : {accents, "x" + accents, std::string(300, 'x')}) {
        const std::string name = pdfFileName(title);
        EXPECT_LE(name.size(), 255u);
        EXPECT_GE(name.size(), 253u);
        EXPECT_EQ(name.substr(name.size() - 4), ".pdf");
        EXPECT_EQ(title.compare(0, name.size() - 4, name, 0, name.size() - 4), 0);
        EXPECT_NE(static_cast<unsigned char>(name[name.size() - 5]), 0xC3) << "half a character";
    }
}

// A PDF laid out as the engine writes it: a document information dictionary
// first, a classic cross-reference table, a trailer naming both.
std::string enginePdf(const std::string& information)
{
    const std::vector<std::string> objects = {information, "<</Type /Catalog /Pages 3 0 R>>",
                                              "<</Type /Pages /Kids [4 0 R] /Count 1>>",
                                              "<</Type /Page /Parent 3 0 R /MediaBox [0 0 200 200]>>"};
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::string table = "xref\n0 5\n0000000000 65535 f \n";
    for (std::size_t i = 0; i < objects.size(); ++i) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", pdf.size());
        table += entry;
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t at = pdf.size();
    return pdf + table + "trailer\n<</Size 5\n/Root 2 0 R\n/Info 1 0 R>>\nstartxref\n" + std::to_string(at) + "\n%%EOF";
}

std::string pdfinfo(const std::string& path, int* status)
{
    std::string out;
    *status = run("pdfinfo " + shellQuote(path), &out);
    return out;
}

TEST(SetPdfTitle, AddsTheTitleAndKeepsWhatWasThere)
{
    if (run("command -v pdfinfo >/dev/null") != 0)
        GTEST_FAIL() << "pdfinfo (poppler-utils) is needed; see scripts/install-deps.sh";
    Scratch scratch;
    const std::string before = enginePdf("<</Creator (Chromium)\n/Producer (Skia/PDF m102)>>");
    const std::string path = scratch.write("page.pdf", before);
    int status = 0;
    ASSERT_EQ(pdfinfo(path, &status).find("Title:"), std::string::npos);
    ASSERT_EQ(status, 0);

    // Letters of one and two UTF-16 units, and the PDF's own delimiters.
    const std::string title = "I/O: caf\xC3\xA9 (\xE2\x82\xAC) <\xF0\x9F\x8C\xB9> \\ %";
    EXPECT_TRUE(setPdfTitle(path, u"I/O: caf\u00E9 (\u20AC) <\U0001F339> \\ %"));
    const std::string after = readFile(path);
    EXPECT_EQ(after.compare(0, before.size(), before), 0) << "the old bytes are kept";
    const std::string info = pdfinfo(path, &status);
    EXPECT_EQ(status, 0) << info;
    EXPECT_NE(info.find("Title:           " + title + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Creator:         Chromium\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Producer:        Skia/PDF m102\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;

    // Once titled, a file is not titled again.
    EXPECT_FALSE(setPdfTitle(path, u"Other"));
    EXPECT_EQ(readFile(path), after);
}

TEST(SetPdfTitle, LeavesWhatItCannotReadAsItWas)
{
    Scratch scratch;
    const std::string titled = enginePdf("<</Title (Own)\n/Creator (Chromium)>>");
    std::string noInfo = enginePdf("<</Creator (Chromium)>>");
    noInfo.replace(noInfo.find("/Info 1 0 R"), 11, "           ");
    std::string badTable = enginePdf("<</Creator (Chromium)>>");
    badTable.replace(badTable.rfind("startxref\n") + 10, 2, "99");
    std::string shortTable = enginePdf("<</Creator (Chromium)>>");
    shortTable.replace(shortTable.find("0 5\n"), 4, "0 99\n");
    for (const std::string& bytes : {titled, noInfo, badTable, shortTable, std::string("not a PDF"), std::string()}) {
        const std::string path = scratch.write("x.pdf", bytes);
        EXPECT_FALSE(setPdfTitle(path, u"Title")) << bytes;
        EXPECT_EQ(readFile(path), bytes);
    }
    EXPECT_FALSE(setPdfTitle(scratch.path("missing.pdf"), u"Title"));
}

} // namespace
