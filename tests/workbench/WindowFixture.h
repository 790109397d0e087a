#pragma once
// A fresh main window per test, in a scratch folder, with scripted prompts.
#include "platform/widgets/TAnimatedImage.h"
#include "tests/common/Scratch.h"
#include "tests/common/ScriptedPrompts.h"
#include "workbench/TPageEditor.h"
#include "workbench/uMain.h"

#include <QApplication>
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
};
