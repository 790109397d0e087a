#pragma once
// THTMLcolorDialog: the colour dialog of the editor's colour button. It keeps
// the last chosen colour (black at first) for as long as it lives and gives it
// as HTML colour text.
#include <QColor>
#include <QObject>
#include <QString>

class QWidget;

class THTMLcolorDialog : public QObject {
    Q_OBJECT
public:
    explicit THTMLcolorDialog(QWidget* parent = nullptr);

    // Shows the colour dialog (through the program's prompts) starting at
    // Color; returns whether the user confirmed, and then Color is the choice.
    bool Execute();
    // Color as "#" and six upper-case hexadecimal digits: red, green, blue.
    QString GetHTMLColor() const;

    QColor Color = Qt::black;
};
