#pragma once
// PrintPage: prints the page shown through the system's print dialog, "Print
// to file" as PDF included. The web engine prints in the background; one print
// runs at a time, and a print that fails says so in a message. The printer
// keeps the user's choices for the next print of the run. The file offered
// is named after the page's title (bookfiles::pdfFileName), in the folder
// of the last file printed to, and a PDF file gets the page's title.
//
// The dialog and the message are shown through the Prompts seam
// (platform/widgets/Prompts.h), which tests answer.
#include <QString>

class QObject;
class QPrinter;
class TfrmMain;

class PrintPage {
public:
    // Prints window's page; its connections live as long as context.
    PrintPage(TfrmMain* window, QObject* context);

    // Asks with the print dialog, then prints the page shown; nothing when
    // the dialog is cancelled or a print still runs.
    void print();
    bool busy() const { return busy_; }

private:
    TfrmMain* w_;
    // Made on the first print; it lives as long as the view, which may still
    // print with it after the window has let go of this object.
    QPrinter* printer_ = nullptr;
    QString title_; // the title of the page being printed
    bool busy_ = false;
};
