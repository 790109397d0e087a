/*
 * Builds a hidden row holding a field and a count label, and uses it to drive the page's text
 * search. Edits, Enter and a Shift+Enter shortcut local to the field all go through search, which
 * shows the bar and asks the page to find. The page answers later through findTextFinished, and
 * showCount turns that answer into the count and the field's tint. close hides the bar and clears
 * the page's highlights.
 */
#include "reader/FindBar.h"

#include "reader/ReaderTools.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>

FindBar::FindBar(QWebEnginePage* page, QWidget* parent, QObject* context) : page_(page)
{
    bar = new QFrame(parent);
    bar->setObjectName("FindBar");
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 4, 2);
    txtFind = new QLineEdit(bar);
    txtFind->setObjectName("txtFind");
    txtFind->setClearButtonEnabled(true);
    lblMatches = new QLabel(bar);
    lblMatches->setObjectName("lblMatches");
    row->addWidget(txtFind, 1);
    row->addWidget(lblMatches);
    bar->hide();

    // textEdited fires only for the user's typing, so open's setText does not trigger a second
    // search; open calls search itself.
    QObject::connect(txtFind, &QLineEdit::textEdited, context, [this] { search(false); });
    QObject::connect(txtFind, &QLineEdit::returnPressed, context, [this] { search(false); });
    auto* previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Return), txtFind);
    previous->setContext(Qt::WidgetShortcut);
    QObject::connect(previous, &QShortcut::activated, context, [this] { search(true); });
    QObject::connect(page_, &QWebEnginePage::findTextFinished, context,
                     [this](const QWebEngineFindTextResult& r) { showCount(r.activeMatch(), r.numberOfMatches()); });
}

bool FindBar::isOpen() const
{
    return bar->isVisible();
}

void FindBar::open(const QString& text)
{
    bar->show();
    if (!text.isEmpty()) {
        txtFind->setText(text);
        search(false);
    }
    txtFind->setFocus();
    txtFind->selectAll();
}

void FindBar::find(bool backward)
{
    // Searching with an empty field would only clear highlights, so the bar is opened for typing
    // instead.
    if (txtFind->text().isEmpty())
        open(QString());
    else
        search(backward);
}

void FindBar::close()
{
    bar->hide();
    page_->findText(QString());
}

void FindBar::search(bool backward)
{
    bar->show();
    // An empty text takes the highlights off; its result shows no count.
    page_->findText(txtFind->text(), backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags());
    if (txtFind->text().isEmpty())
        showCount(0, 0);
}

void FindBar::showCount(int active, int count)
{
    // A result that arrives after close, such as the answer to close's empty search, leaves the
    // hidden bar's label untouched.
    if (!bar->isVisible())
        return;
    const bool asked = !txtFind->text().isEmpty();
    lblMatches->setText(asked ? QString("%1 of %2").arg(active).arg(count) : QString());
    QPalette p = txtFind->palette();
    // The field turns pink only when something was asked and nothing matched; otherwise the bar's
    // own base colour restores it.
    p.setColor(QPalette::Base, asked && count == 0 ? QColor(255, 200, 200) : bar->palette().color(QPalette::Base));
    txtFind->setPalette(p);
    qCInfo(lcReader).noquote() << "find:" << txtFind->text() << "->" << lblMatches->text();
}
