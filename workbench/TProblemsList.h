#pragma once
// TProblemsList: the pane pnlProblems below the editor that lists what the
// book check found. A caption line names the count of warnings and notes (or
// says that nothing was found), with a button that hides the pane; below it
// the list lvProblems holds one row per finding, in the check's order, with
// the columns Kind ("warning" or "note"), Page (the file's name in the book,
// the settings file's own name for a finding in it), Line (blank when the
// finding has none) and Problem (the message; its tool tip is the whole
// finding with the source file's path and the address). A double click or
// Enter on a row asks, through findingOpenRequested, for that file to open at
// that line. Paths are bytes and travel as pathText, so one that is not
// valid UTF-8 opens the same file.
#include "components/bookcheck/BookCheck.h"

#include <QString>
#include <QWidget>

#include <cstddef>
#include <vector>

class QLabel;
class QToolButton;
class QTreeWidget;

class TProblemsList : public QWidget {
    Q_OBJECT
public:
    explicit TProblemsList(QWidget* parent = nullptr);

    // Replaces the rows by one per finding, in the order given, and the
    // caption by their count ("Problems: 2 warnings, 1 note"; "No problems
    // found" when there are none). Leaves the pane shown or hidden as it is.
    void setFindings(const std::vector<bookcheck::Finding>& findings);
    // Removes every row and sets the caption to text.
    void clearFindings(const QString& text = QString());
    // The findings listed, in list order.
    const std::vector<bookcheck::Finding>& findings() const { return findings_; }

    // "2 warnings, 1 note", "1 warning", "3 notes"; "no problems" for none.
    static QString countText(std::size_t warnings, std::size_t notes);

    QLabel* caption() const { return caption_; }
    QTreeWidget* list() const { return list_; }
    QToolButton* closeButton() const { return close_; }

    // A few rows high, so that the pages above keep most of the height.
    QSize sizeHint() const override;

signals:
    // A row was opened (double click, or Enter on the current row): the
    // finding's source file and its 1-based line, 0 for none.
    void findingOpenRequested(const QString& path, int line);

private:
    void openRow(int row);

    std::vector<bookcheck::Finding> findings_;
    QLabel* caption_ = nullptr;
    QToolButton* close_ = nullptr;
    QTreeWidget* list_ = nullptr;
};
