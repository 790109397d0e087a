#pragma once
// TFileList: the list view lvFiles that holds the project's rows. Each row is
// a file's full path (the caption, editable in place) and its size text. A
// caption too long for its column is shown cut in the middle, so the file
// name stays in sight, and its tool tip is the whole path. The list keeps its
// rows in the order of book::RowOrder (the user's collation): an added row
// takes its sorted place, and an edited caption moves its row to its new
// place once the editor has closed. Local files and folders dragged onto the
// list are handed on through filesDropped. Texts that are not valid UTF-8
// keep their bytes, so a path is saved exactly as it was read.
#include "components/project/ProjectFile.h"

#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

namespace book {
class RowOrder;
}

class TFileList : public QTreeWidget {
    Q_OBJECT
public:
    explicit TFileList(QWidget* parent = nullptr);
    ~TFileList() override;

    // Adds a row at its sorted place, after rows that sort equal; returns it.
    QTreeWidgetItem* addRow(const std::string& path, const std::string& size);
    // Adds rows, each at its sorted place (after rows that sort equal, in
    // the order given); sorts once, however many rows come.
    void addRows(const std::vector<project::Row>& rows);
    // Replaces all rows by rows, each at its sorted place.
    void setRows(const std::vector<project::Row>& rows);
    void clearRows();
    // Deletes the selected row; returns false when no row is selected.
    bool removeSelected();
    // The rows in list order.
    std::vector<project::Row> rows() const;

    // Orders two captions as the list does (and pagora-build, through the
    // same book::RowOrder): the collation of the user's locale (letters
    // first, case breaks ties), then the plain text.
    int compareCaptions(const QString& a, const QString& b) const;

signals:
    // Local paths dropped onto the list, in the order the drop gave them.
    void filesDropped(const QStringList& paths);
    // Enter was pressed on a row (not while its caption is edited): open it,
    // as a double click does.
    void rowOpenRequested();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Inserts items among the rows already listed, all at their sorted places.
    void insertSorted(const QList<QTreeWidgetItem*>& items);
    int sortedPosition(const QString& caption) const;
    void resortEditedRow();
    std::string rowText(const QTreeWidgetItem* item, int column) const;

    std::unique_ptr<book::RowOrder> rowOrder_;
    QTreeWidgetItem* pendingResort_ = nullptr;
};
