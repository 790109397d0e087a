#pragma once
// FindBar: find in the page shown. A field and an "n of m" count below the
// page; typing finds the first match, Enter / F3 the next, Shift+Enter /
// Shift+F3 the one before; a text with no match tints the field. Closing the
// bar takes the highlights off the page.
class QFrame;
class QLabel;
class QLineEdit;
class QObject;
class QString;
class QWebEnginePage;
class QWidget;

class FindBar {
public:
    // Builds the bar (hidden) in parent; its connections live as long as context.
    FindBar(QWebEnginePage* page, QWidget* parent, QObject* context);

    // Shows the bar with the field focused; a non-empty text replaces the
    // field's and is found at once.
    void open(const QString& text);
    // The next match (previous when backward); opens the bar when its field is empty.
    void find(bool backward);
    void close();
    bool isOpen() const;

    QFrame* bar;
    QLineEdit* txtFind;
    QLabel* lblMatches;

private:
    void search(bool backward);
    void showCount(int active, int count);
    QWebEnginePage* page_;
};
