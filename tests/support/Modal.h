#pragma once

#include <QApplication>
#include <QWidget>
#include <functional>

// Driving the modal dialogs a call under test opens. A watch set before the call looks every 10 ms for a
// modal dialog, so one opened later (by a timer, or behind another) is caught too, and hands the first it
// sees to the act. A watch that sees none gives up after `patience` ms, or at the next closeLeftovers():
// a command may well open nothing, and a watch must never reach into a later test.

// Acts on the next modal dialog, whatever it is.
void whenModal(std::function<void(QWidget*)> act, int patience = 3000);

// Acts on the next modal dialog when it is a T; any other is closed instead, so that a test cannot hang on a
// dialog it did not expect. *seen, when given, tells whether a T came.
template <class T>
void whenModal(std::function<void(T*)> act, bool* seen = nullptr, int patience = 3000) {
    if (seen)
        *seen = false;
    whenModal(
        [act = std::move(act), seen](QWidget* w) {
            auto* dialog = qobject_cast<T*>(w);
            if (!dialog) {
                w->close();
                return;
            }
            if (seen)
                *seen = true;
            act(dialog);
        },
        patience);
}

// The end of a test: drops the watches still waiting and closes every modal or visible dialog left open.
void closeLeftovers();
