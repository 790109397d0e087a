#pragma once
// A fresh main window per test, in a scratch folder, with scripted prompts.
#include "platform/widgets/TAnimatedImage.h"
#include "tests/common/Scratch.h"
#include "tests/common/ScriptedPrompts.h"
#include "workbench/TPageEditor.h"
#include "workbench/uAddDir.h"
#include "workbench/uMain.h"
#include "workbench/uOptions.h"

#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

// A path's bytes as the window's text.
inline QString q(const std::string& bytes)
{
    return QString::fromStdString(bytes);
}

// The rows the Add Directory dialog lists, in order.
inline QStringList listed(const TfrmAddDirectory* dialog)
{
    QStringList out;
    for (int i = 0; i < dialog->lbFiles->count(); ++i)
        out << dialog->lbFiles->item(i)->text();
    return out;
}

struct WindowFixture : ::testing::Test {
    testing_support::Scratch scratch;
    ScriptedPrompts scripted;
    std::unique_ptr<TfrmMain> w = std::make_unique<TfrmMain>();

    // Shows the window and waits until it is the active window.
    void showActive(TfrmMain* window = nullptr)
    {
        TfrmMain* target = window ? window : w.get();
        target->show();
        QApplication::setActiveWindow(target);
        ASSERT_TRUE(QTest::qWaitForWindowActive(target));
    }
    // Gives widget the focus and waits until it has it.
    void focus(QWidget* widget)
    {
        widget->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == widget; }));
    }

    // Runs act on the modal dialog of type Dialog as soon as it shows (to fill
    // it in and close it), from the dialog's own event loop. The returned
    // watch ends by itself once it has acted; delete it to end it sooner.
    template <class Dialog>
    static QPointer<QTimer> whenModalShows(std::function<void(Dialog*)> act)
    {
        auto* timer = new QTimer;
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [timer, act] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (dialog && dialog->isActiveWindow()) {
                timer->stop();
                timer->deleteLater();
                act(dialog);
            }
        });
        timer->start();
        return timer;
    }

    static std::vector<std::pair<std::string, std::string>> rows(const TfrmMain& window)
    {
        std::vector<std::pair<std::string, std::string>> out;
        for (const project::Row& r : window.projectRows())
            out.emplace_back(r.path, r.size);
        return out;
    }
    static std::vector<std::string> captions(const TfrmMain& window)
    {
        std::vector<std::string> out;
        for (const project::Row& r : window.projectRows())
            out.push_back(r.path);
        return out;
    }

    // Presses F11 and runs act on the options dialog while it shows; returns
    // whether it showed.
    bool options(const std::function<void(TfrmOptions*)>& act)
    {
        bool shown = false;
        whenModalShows<TfrmOptions>([&](TfrmOptions* dialog) {
            shown = true;
            act(dialog);
        });
        showActive();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F11);
        return shown;
    }
    // Alt and key, to the widget that has the focus.
    static void alt(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier); }
};
