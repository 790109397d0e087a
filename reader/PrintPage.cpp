#include "reader/PrintPage.h"

#include "components/bookfiles/PrintFile.h"
#include "platform/widgets/Prompts.h"
#include "reader/uMain.h"

#include <QFile>
#include <QPageRanges>
#include <QPrinter>
#include <QWebEngineView>

PrintPage::PrintPage(TfrmMain* window, QObject* context) : w_(window)
{
    QWebEngineView* view = w_->WB->view();
    const auto finished = [this](bool ok) {
        busy_ = false;
        if (!ok)
            prompts().message(w_, "The page could not be printed", w_->messageTitle());
    };
    QObject::connect(view, &QWebEngineView::printFinished, context, finished);
    // The engine writes no title into its PDF files: the page's goes in
    // once the file is written.
    QObject::connect(view, &QWebEngineView::pdfPrintingFinished, context,
                     [this, finished](const QString& path, bool ok) {
                         if (ok && !title_.isEmpty())
                             bookfiles::setPdfTitle(QFile::encodeName(path).toStdString(),
                                                    {reinterpret_cast<const char16_t*>(title_.constData()),
                                                     static_cast<std::size_t>(title_.size())});
                         finished(ok);
                     });
    // A page's own print button (window.print()) asks the same way.
    QObject::connect(view, &QWebEngineView::printRequested, context, [this] { print(); });
}

void PrintPage::print()
{
    if (busy_)
        return;
    QWebEngineView* view = w_->WB->view();
    if (!printer_) {
        printer_ = new QPrinter(QPrinter::HighResolution);
        QObject::connect(view, &QObject::destroyed, [p = printer_] { delete p; });
    }
    // The file offered for "Print to file" is named after the page's whole
    // title (the dialog makes it of the document's name), in the folder of
    // the file printed to before.
    title_ = view->title();
    const std::string title = title_.toStdString();
    printer_->setDocName(QString::fromStdString(bookfiles::pdfDialogName(title)));
    const QString file = printer_->outputFileName();
    if (!file.isEmpty())
        printer_->setOutputFileName(file.left(file.lastIndexOf('/') + 1) +
                                    QString::fromStdString(bookfiles::pdfFileName(title)));
    const bool asked = prompts().print(w_, printer_);
    printer_->setDocName(title_); // the print job's name
    if (!asked)
        return;
    busy_ = true;
    // The engine prints to a printer through pictures of the pages; a PDF
    // file is written by the engine itself, so that its text stays text.
    if (printer_->outputFormat() == QPrinter::PdfFormat && !printer_->outputFileName().isEmpty())
        view->printToPdf(printer_->outputFileName(), printer_->pageLayout(), printer_->pageRanges());
    else
        view->print(printer_);
}
