// Pagora, the authoring workbench: one main window; the first command-line
// argument names a project to load.
#include "platform/widgets/ProgramIcon.h"
#include "workbench/uMain.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The title is "Pagora"; it ends every window caption that names a project.
    QApplication::setApplicationName(QStringLiteral("Pagora"));
    QApplication::setOrganizationName(QStringLiteral("Vantro"));
    QApplication::setWindowIcon(programIcon());

    // Qt has taken its own options out of argv; the rest are the program's,
    // kept as the bytes they were given.
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);

    TfrmMain frmMain(arguments);
    frmMain.show();
    return app.exec();
}
