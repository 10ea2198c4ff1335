#pragma once
// The wizard's top-level window. It stays open until its owner ends it: the
// close box and Escape are reported, never acted on, and the focused control
// survives a trip to another window.

#include <QDialog>
#include <QPointer>
#include <functional>

namespace keymill::qt {

class WizardWindow : public QDialog {
    Q_OBJECT

public:
    explicit WizardWindow(QWidget* parent = nullptr);

    // The user asked to close the window (close box, system menu, Alt+F4).
    std::function<void()> onCloseRequest;
    // The font or screen changed; the controls need new pixel positions.
    std::function<void()> onMetricsChange;

    // Escape was pressed.
    std::function<void()> onEscape;

    // Escape is reported: leaving the wizard is the owner's decision.
    void reject() override {
        if (onEscape) {
            onEscape();
        }
    }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    QPointer<QWidget> lastFocus_;
};

}  // namespace keymill::qt
