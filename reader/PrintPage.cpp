#include "reader/PrintPage.h"

#include "platform/widgets/Prompts.h"
#include "reader/uMain.h"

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
    QObject::connect(view, &QWebEngineView::pdfPrintingFinished, context,
                     [finished](const QString&, bool ok) { finished(ok); });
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
    printer_->setDocName(view->title());
    if (!prompts().print(w_, printer_))
        return;
    busy_ = true;
    // The engine prints to a printer through pictures of the pages; a PDF
    // file is written by the engine itself, so that its text stays text.
    if (printer_->outputFormat() == QPrinter::PdfFormat && !printer_->outputFileName().isEmpty())
        view->printToPdf(printer_->outputFileName(), printer_->pageLayout(), printer_->pageRanges());
    else
        view->print(printer_);
}
