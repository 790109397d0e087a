#include "workbench/HTMLcdlg.h"

#include "platform/widgets/Prompts.h"

#include <QWidget>

THTMLcolorDialog::THTMLcolorDialog(QWidget* parent) : QObject(parent) {}

bool THTMLcolorDialog::Execute()
{
    return prompts().chooseColor(qobject_cast<QWidget*>(parent()), &Color);
}

QString THTMLcolorDialog::GetHTMLColor() const
{
    // A colour given in another model (HSV, CMYK) is turned into RGB first.
    const QColor rgb = Color.toRgb();
    return QString::asprintf("#%02X%02X%02X", rgb.red(), rgb.green(), rgb.blue());
}
