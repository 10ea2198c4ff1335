#pragma once
// Message boxes as the wizard asks for them: classic MB_… flags in, ID…
// answers out.

#include <cstdint>
#include <string_view>

class QMessageBox;

namespace keymill::qt {

// Gives `box` the text (CR / CR LF as line breaks, shown as plain text), the
// caption, and the buttons, icon and default button the flags ask for.
void PrepareMessageBox(QMessageBox& box, std::string_view text, std::string_view caption,
                       uint32_t flags);

// The ID… answer of a box that has run: the button the user pressed, or, when
// it was closed without one, what Escape would have given.
[[nodiscard]] int32_t MessageBoxAnswer(const QMessageBox& box);

}  // namespace keymill::qt
