// The wizard on the native Windows dialog: whole runs driven through the real
// controls the way the system delivers a user's clicks (BM_CLICK on buttons,
// the list's own selection notice, keys through the dialog manager), with the
// message boxes and the passphrase dialog answered through their controls.
// Only the popup menu and the file-open dialog are answered by the test. The
// controller's behaviour in detail is tested headless; these runs prove that
// the window carries it.

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/FirstPassphraseEntry.h"
#include "app/Language.h"
#include "app/Wizard.h"
#include "app/WizardLayout.h"
#include "platform/SingleInstance.h"
#include "platform/SoundCapture.h"
#include "platform/Utf8Path.h"
#include "platform/win32/PassphraseWindow.h"
#include "platform/win32/QualityReportWindow.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32Dialog.h"
#include "tests/app/WizardFixture.h"
#include "tests/app/WizardPageControls.h"
#include "tests/app/WizardWalks.h"
#include "tests/app/WizardWindow.h"
#include "tests/support/FakeSoundCapture.h"
#include "tests/support/SampleQualityReport.h"

namespace keymill::test {
namespace {

using namespace wiz;
using win32::Win32Dialog;

std::wstring TextOfWindow(HWND window) {
    const int length = ::GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = ::GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return text;
}

std::string Utf8Of(HWND window) {
    return win32::Utf8(TextOfWindow(window));
}

struct SeenBox {
    std::string text;
    std::string caption;
    bool hasYes = false;
    bool noIsDefault = false;
};

// One answer to the passphrase dialog: the two texts typed, or Cancel.
struct Typed {
    std::string entry;
    std::string confirmation;
    bool cancel = false;
};

// Answers a modal window of the wizard through its controls.
class Answerer {
  public:
    std::deque<int> boxAnswers;  // IDYES, IDNO, IDOK, …; empty: Yes where there is one, else OK
    std::deque<Typed> typed;     // empty: Cancel
    std::vector<SeenBox> boxes;
    std::vector<std::string> counts;  // the passphrase dialog's count as OK was pressed
    int passphrasePrompts = 0;
    bool passwordStyle = true;

    void operator()(HWND child) {
        if (HWND entry = ::GetDlgItem(child, win32::kPassphraseEntry)) {
            ++passphrasePrompts;
            HWND confirm = ::GetDlgItem(child, win32::kPassphraseConfirmation);
            passwordStyle = passwordStyle &&
                            (::GetWindowLongPtrW(entry, GWL_STYLE) & ES_PASSWORD) &&
                            (::GetWindowLongPtrW(confirm, GWL_STYLE) & ES_PASSWORD);
            if (typed.empty() || typed.front().cancel) {
                if (!typed.empty()) {
                    typed.pop_front();
                }
                ::SendMessageW(::GetDlgItem(child, IDCANCEL), BM_CLICK, 0, 0);
                return;
            }
            const Typed answer = typed.front();
            typed.pop_front();
            ::SetWindowTextW(entry, win32::Wide(answer.entry).c_str());
            ::SetWindowTextW(confirm, win32::Wide(answer.confirmation).c_str());
            counts.push_back(Utf8Of(::GetDlgItem(child, win32::kPassphraseCount)));
            ::SendMessageW(::GetDlgItem(child, IDOK), BM_CLICK, 0, 0);
            return;
        }
        // A message box: its text is the static control 0xFFFF.
        SeenBox seen;
        seen.caption = Utf8Of(child);
        seen.text = Utf8Of(::GetDlgItem(child, 0xFFFF));
        HWND yes = ::GetDlgItem(child, IDYES);
        seen.hasYes = yes != nullptr;
        HWND no = ::GetDlgItem(child, IDNO);
        seen.noIsDefault =
            no != nullptr && (::GetWindowLongPtrW(no, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON;
        boxes.push_back(seen);
        int answer = yes != nullptr ? IDYES : IDOK;
        if (!boxAnswers.empty()) {
            answer = boxAnswers.front();
            boxAnswers.pop_front();
        }
        HWND button = ::GetDlgItem(child, answer);
        ASSERT_NE(button, nullptr) << "no button " << answer << " in \"" << seen.text << "\"";
        ::SendMessageW(button, BM_CLICK, 0, 0);
    }
};

class Win32WizardTest : public HostProgramTest, public WizardWindow {
  protected:
    void SetUp() override {
        HostProgramTest::SetUp();
        Fresh();
    }

    void Fresh() override {
        dialog_ = std::make_unique<Win32Dialog>();
        ASSERT_NE(dialog_->Window(), nullptr);
        Win32Dialog::Seams& seams = dialog_->seams;
        seams.childShown = [this](HWND child) { answers_(child); };
        seams.runMenu = [this](std::span<const MenuItem> items) -> int32_t {
            menus_.push_back(items.size());
            if (menuChoices_.empty()) {
                return 0;
            }
            const int command = menuChoices_.front();
            menuChoices_.pop_front();
            return command;
        };
        seams.runOpenFile = [this](OPENFILENAMEW& request) {
            const wchar_t* f = request.lpstrFilter;
            std::vector<std::string> filters;
            while (f != nullptr && *f != L'\0') {
                const std::wstring part(f);
                filters.push_back(win32::Utf8(part));
                f += part.size() + 1;
            }
            fileFilters_.push_back(filters);
            fileFolders_.push_back(request.lpstrInitialDir != nullptr
                                       ? win32::Utf8(request.lpstrInitialDir)
                                       : std::string());
            fileFlags_ = request.Flags;
            if (files_.empty()) {
                return false;
            }
            const std::wstring chosen = files_.front().native();
            files_.pop_front();
            if (chosen.size() + 1 > request.nMaxFile) {
                return false;
            }
            std::copy(chosen.begin(), chosen.end(), request.lpstrFile);
            request.lpstrFile[chosen.size()] = L'\0';
            return true;
        };
        seams.startProgram = [this](const std::wstring& line) {
            started_.push_back(line);
            return true;
        };
    }

    int32_t Run(const std::function<void()>& script) override {
        dialog_->seams.shown = [this, script] {
            EXPECT_TRUE(::IsWindowVisible(Window()));
            EXPECT_EQ(Utf8Of(Window()), "Keymill");
            script();
            if (::IsWindowVisible(Window())) {
                ADD_FAILURE() << "the script left the wizard open";
                dialog_->End(-99);
            }
        };
        return RunWizard(program(), *dialog_);
    }
    void AnswerBrowseWith(const std::filesystem::path& file) override {
        menuChoices_ = {kMenuActivate};
        files_ = {file};
    }

    HWND Window() const { return dialog_->Window(); }
    HWND W(ControlId id) const { return dialog_->Control(id); }
    std::string Title() const override { return Utf8Of(W(kHeader)); }
    std::string TextOf(ControlId id) const override { return Utf8Of(W(id)); }
    bool Shown(ControlId id) const override { return ::IsWindowVisible(W(id)) != 0; }
    bool Enabled(ControlId id) const override { return ::IsWindowEnabled(W(id)) != 0; }
    bool Checked(ControlId id) const override {
        return ::SendMessageW(W(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    int ListCount(ControlId id) const override {
        return static_cast<int>(::SendMessageW(W(id), CB_GETCOUNT, 0, 0));
    }
    // CB_ERR, where nothing is selected, is -1.
    int ListSelection(ControlId id) const override {
        return static_cast<int>(::SendMessageW(W(id), CB_GETCURSEL, 0, 0));
    }
    std::vector<ShownBox> Boxes() const override {
        std::vector<ShownBox> shown;
        for (const SeenBox& box : answers_.boxes) {
            shown.push_back({box.caption, box.text});
        }
        return shown;
    }
    // What a click does: the button's own BM_CLICK, on what is shown and enabled.
    void Click(ControlId id) override {
        ASSERT_TRUE(Shown(id)) << id;
        ASSERT_TRUE(Enabled(id)) << id;
        ::SendMessageW(W(id), BM_CLICK, 0, 0);
    }
    // The user picks entry `index` of a drop-down list: the list selects it
    // and tells its owner, as the list does after a choice.
    void Choose(ControlId id, int index) override {
        ASSERT_TRUE(Shown(id) && Enabled(id)) << id;
        ::SendMessageW(W(id), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        ::SendMessageW(Window(), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(W(id)));
    }
    // A key pressed in the window, through the message loop and the dialog manager.
    void Key(WPARAM key) {
        HWND focus = ::GetFocus();
        HWND target = focus != nullptr ? focus : Window();
        ::PostMessageW(target, WM_KEYDOWN, key, 1);
        ::PostMessageW(target, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
        dialog_->Pump();
    }

    void CloseBox() override { ::SendMessageW(Window(), WM_SYSCOMMAND, SC_CLOSE, 0); }
    bool WaitUntil(const std::function<bool()>& done) override {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            dialog_->Pump();
            ::Sleep(5);
        }
        return done();
    }

    std::unique_ptr<Win32Dialog> dialog_;
    Answerer answers_;
    std::deque<int> menuChoices_;
    std::vector<std::size_t> menus_;
    std::deque<std::filesystem::path> files_;
    std::vector<std::vector<std::string>> fileFilters_;
    std::vector<std::string> fileFolders_;
    DWORD fileFlags_ = 0;
    std::vector<std::wstring> started_;
};

TEST_F(Win32WizardTest, WholeGenerationFromARandomNumberFile) {
    const std::vector<uint8_t> random = SeededBytes(21, kVariant2Size);
    const auto file = WriteSourceFile("random.bin", random);
    AnswerBrowseWith(file);
    answers_.typed = {{"Grüße aus Köln", "Grüße aus Köln"}};
    const int32_t result = Run([&] {
        ToSummaryOfAWholeFile(*this, file, hostFolder_);
        ASSERT_NO_FATAL_FAILURE(TransferToTheLastPage(*this));

        // Page 5: every line break of the texts (CR LF, and the catalogue's
        // CR) is a line break of the label.
        std::string keep = program().Text(32);
        std::string lines;
        for (char c : keep) {
            lines += c == '\r' ? std::string("\r\n") : std::string(1, c);
        }
        EXPECT_EQ(TextOf(kFinalMessage), program().Text(31) + "\r\n" + lines);
        EXPECT_EQ(dialog_->GetText(kFinalMessage), program().Text(31) + "\r\n" + keep);
        Click(kBack);
        ASSERT_EQ(started_.size(), 1u);
        std::wstring folder = hostFolder_.native();
        folder.pop_back();  // without its closing backslash
        EXPECT_EQ(started_[0], L"explorer.exe /e,\"" + folder + L"\"");
        EXPECT_TRUE(Shown(kFinalMessage));
        Key(VK_RETURN);  // Enter presses OK
    });
    EXPECT_EQ(result, wizard::kFinished);
    EXPECT_FALSE(::IsWindowVisible(Window()));

    ASSERT_EQ(answers_.boxes.size(), 1u);
    EXPECT_EQ(answers_.boxes[0].caption, "Security question");
    EXPECT_TRUE(answers_.boxes[0].hasYes);
    EXPECT_TRUE(answers_.boxes[0].noIsDefault);
    ASSERT_EQ(fileFilters_.size(), 1u);
    EXPECT_EQ(fileFilters_[0],
              (std::vector<std::string>{"All files (*.*)", "*.*", "Audio files (*.wav)", "*.wav"}));
    EXPECT_NE(fileFlags_ & OFN_FILEMUSTEXIST, 0u);
    EXPECT_NE(fileFlags_ & OFN_EXPLORER, 0u);
    EXPECT_EQ(answers_.passphrasePrompts, 1);
    EXPECT_TRUE(answers_.passwordStyle);
    ExpectWholePadReplacedBy(random);
}

// A whole generation from the hardware generator through the window. It needs
// a generator on a COM port that KEYMILL_PORTS names: tools/windows-e2e.sh
// starts the generator simulator on a pseudo-terminal that Wine offers as COM5
// and runs this test with KEYMILL_TEST_GENERATOR_PORT=COM5.
TEST_F(Win32WizardTest, WholeGenerationFromTheGeneratorOnAComPort) {
    wchar_t value[64];
    const DWORD length = ::GetEnvironmentVariableW(L"KEYMILL_TEST_GENERATOR_PORT", value, 64);
    if (length == 0 || length >= 64) {
        GTEST_SKIP() << "no generator on a COM port (tools/windows-e2e.sh provides one)";
    }
    const std::string port = win32::Utf8(std::wstring(value, length));
    cCOMrecording& generator = *program().generator;
    generator.SetPortCandidates({});  // what the machine offers, KEYMILL_PORTS first
    generator.SetPort("");
    generator.SetTiming(GeneratorTiming{});  // the device's own limits
    answers_.typed = {};
    const int32_t result = Run([&] {
        Click(kNext);  // variant 1; the security question is answered Yes
        EXPECT_EQ(Title(), "Method");
        Click(kSourceHardware);
        const int ports = ListCount(kPortList);
        int index = -1;
        for (int i = 0; i < ports; ++i) {
            wchar_t item[64] = {};
            if (::SendMessageW(W(kPortList), CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) < 64) {
                ::SendMessageW(W(kPortList), CB_GETLBTEXT, static_cast<WPARAM>(i),
                               reinterpret_cast<LPARAM>(item));
            }
            if (win32::Utf8(item) == port) {
                index = i;
            }
        }
        ASSERT_GE(index, 0) << port << " is not in the port list";
        Choose(kPortList, index);
        EXPECT_EQ(generator.Port(), port);

        Click(kNext);  // the handshake
        ASSERT_EQ(TextOf(kSourceValue), port + ", 256000,8,N,1");
        Click(kNext);  // page 4: the transfer
        EXPECT_TRUE(Shown(kProgress));
        ASSERT_TRUE(WaitUntil([&] { return Shown(kFinalMessage); }));
        // The device introduced itself during the handshake.
        EXPECT_EQ(TextOf(kSourceLine),
                  "Hardware connected to serial interface (Keymill generator simulator, 1.0)");
        EXPECT_EQ(TextOf(kInfo2), "1,097,728 Bytes");
        EXPECT_EQ(TextOf(kFinalMessage).rfind(program().Text(31), 0), 0u);
        Click(kNext);
    });
    EXPECT_EQ(result, wizard::kFinished);
    ASSERT_FALSE(answers_.boxes.empty());
    EXPECT_EQ(answers_.boxes[0].caption, "Security question");
    EXPECT_EQ(answers_.boxes.size(), 1u) << answers_.boxes.back().text;
    EXPECT_FALSE(generator.IsOpen());

    // Variant 1 renews the PAD's tail: the head is kept, the tail is new and
    // archived, and the passphrases stay as they were.
    const std::vector<uint8_t> pad = CurrentPad();
    ASSERT_EQ(pad.size(), oldPad_.size());
    const std::size_t head = pad.size() - static_cast<std::size_t>(kVariant1Size);
    EXPECT_TRUE(std::equal(pad.begin(), pad.begin() + static_cast<std::ptrdiff_t>(head),
                           oldPad_.begin()));
    EXPECT_FALSE(std::equal(pad.begin() + static_cast<std::ptrdiff_t>(head), pad.end(),
                            oldPad_.begin() + static_cast<std::ptrdiff_t>(head)));
    EXPECT_TRUE(ReadBytes(ArchiveCopy(pad)) == pad);
    EXPECT_TRUE(ReadBytes(ArchiveCopy(oldPad_)) == oldPad_);
    EXPECT_EQ(CurrentPhr().padId, PadIdOf(hostFolder_ / "PAD"));
}

TEST_F(Win32WizardTest, PagesShowTheirControlsAndBackCancelAndCloseWork) {
    const WizardPageControls pages;
    const auto file = WriteSourceFile("random.bin", SeededBytes(5, kVariant1Size));
    AnswerBrowseWith(file);
    const int32_t result = Run([&] {
        EXPECT_EQ(::GetWindowLongPtrW(Window(), GWLP_USERDATA), 0x7CFB6340);
        EXPECT_EQ(TextOf(kInstanceName), kMutexName);
        EXPECT_FALSE(Shown(kInstanceName));
        // Enter presses Next.
        WalkThePagesAndBack(*this, pages, [&] { Key(VK_RETURN); });
        Key(VK_ESCAPE);  // Escape presses Cancel
    });
    EXPECT_EQ(result, wizard::kCancelled);

    // Cancel on the summary page ends the wizard as well; the close box ends
    // it outside a transfer.
    CancelAndCloseEndTheWizard(*this, {3, 0}, file, pages);
    ExpectHostUnchanged();
}

// A second start finds the wizard by its marker and the instance name in its
// control 1000, and brings it back from the task bar.
TEST_F(Win32WizardTest, ASecondStartBringsTheWizardBack) {
    const int32_t result = Run([&] {
        ::ShowWindow(Window(), SW_MINIMIZE);
        dialog_->Pump();
        ASSERT_TRUE(::IsIconic(Window()));
        SingleInstance second;
        EXPECT_TRUE(second.AskFirstToShow(kMutexName));
        dialog_->Pump();
        EXPECT_FALSE(::IsIconic(Window()));
        EXPECT_TRUE(::IsWindowVisible(Window()));
        Click(kCancel);
    });
    EXPECT_EQ(result, wizard::kCancelled);
}

// Sound that arrives slowly, a buffer every 20 ms: a transfer that lasts.
// Noise in the low bytes, well-levelled high bytes.
std::unique_ptr<SoundCapture> SlowCapture() {
    DeviceScript slow;
    slow.pace = std::chrono::milliseconds(20);
    uint32_t seed = 99;
    return std::make_unique<FakeSoundCapture>(
        [seed](std::size_t position) mutable {
            seed = seed * 1103515245u + 12345u;
            return static_cast<int16_t>((Levelled(position) << 8) | ((seed >> 16) & 0xFFu));
        },
        slow);
}

// On a screen of another density the layout, kept in dialog units, is mapped
// anew and the font made for it; the system says so with WM_DPICHANGED, sent
// here as it sends it. Back on the first screen, everything is as before.
TEST_F(Win32WizardTest, AnotherScreenDensityScalesTheWholeLayout) {
    Wizard(program(), *dialog_).Build();
    HDC screen = ::GetDC(nullptr);
    const int base = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    const std::vector<ControlId> ids = {kHeader,   kVariant1, kVariant2,    kLocationField,
                                        kPortList, kNext,     kBack,        kCancel,
                                        kProgress, kBrowse,   kFinalMessage};
    auto rectOf = [&](HWND window) {
        RECT r{};
        ::GetWindowRect(window, &r);
        ::MapWindowPoints(nullptr, Window(), reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    auto fontHeight = [](HWND window) {
        LOGFONTW font{};
        ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0)),
                     sizeof font, &font);
        return font.lfHeight;
    };
    auto client = [&] {
        RECT r{};
        ::GetClientRect(Window(), &r);
        return r;
    };
    std::vector<RECT> before;
    for (ControlId id : ids) {
        before.push_back(rectOf(W(id)));
    }
    const RECT clientBefore = client();
    const LONG fontBefore = fontHeight(W(kNext));
    ASSERT_NE(fontBefore, 0);

    auto aboutSame = [](LONG got, LONG want) { return got >= want - 1 && got <= want + 1; };
    RECT suggested{40, 30, 1200, 900};
    ::SendMessageW(Window(), WM_DPICHANGED, MAKEWPARAM(2 * base, 2 * base),
                   reinterpret_cast<LPARAM>(&suggested));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const RECT now = rectOf(W(ids[i]));
        // A closed drop-down list is as high as its font makes the field.
        const bool heightFollowsTheFont = ids[i] == kPortList;
        EXPECT_TRUE(aboutSame(now.left, 2 * before[i].left) &&
                    aboutSame(now.top, 2 * before[i].top) &&
                    aboutSame(now.right, 2 * before[i].right) &&
                    (heightFollowsTheFont || aboutSame(now.bottom, 2 * before[i].bottom)))
            << "control " << ids[i];
    }
    // The frame is sized for the new density's caption and borders; the
    // client area holds the whole scaled layout.
    EXPECT_TRUE(aboutSame(client().right, 2 * clientBefore.right));
    EXPECT_GE(client().bottom, 2 * clientBefore.bottom - 1);
    EXPECT_TRUE(aboutSame(fontHeight(W(kNext)), 2 * fontBefore));
    EXPECT_EQ(fontHeight(W(kHeader)), fontHeight(W(kNext)));
    RECT window{};
    ::GetWindowRect(Window(), &window);
    EXPECT_EQ(window.left, suggested.left);
    EXPECT_EQ(window.top, suggested.top);

    suggested = RECT{10, 20, 600, 500};
    ::SendMessageW(Window(), WM_DPICHANGED, MAKEWPARAM(base, base),
                   reinterpret_cast<LPARAM>(&suggested));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const RECT now = rectOf(W(ids[i]));
        EXPECT_TRUE(::EqualRect(&now, &before[i])) << "control " << ids[i];
    }
    const RECT clientAfter = client();
    EXPECT_TRUE(::EqualRect(&clientAfter, &clientBefore));
    EXPECT_EQ(fontHeight(W(kNext)), fontBefore);
}

// The quality report as its own dialog: the figures in a table of three
// columns and the histogram drawn with its bars and guide lines.
TEST_F(Win32WizardTest, QualityReportShowsTheTableAndTheHistogram) {
    const QualityReportView report = SampleQualityReport();
    bool shown = false;
    dialog_->seams.childShown = [&](HWND child) {
        shown = true;
        EXPECT_EQ(Utf8Of(child), report.caption);
        EXPECT_EQ(Utf8Of(::GetDlgItem(child, win32::kReportHeading)), report.heading);
        EXPECT_EQ(Utf8Of(::GetDlgItem(child, win32::kReportHistogramCaption)),
                  report.histogramCaption);
        HWND table = ::GetDlgItem(child, win32::kReportTable);
        ASSERT_EQ(::SendMessageW(table, LVM_GETITEMCOUNT, 0, 0), 2);
        auto cell = [table](int row, int column) {
            wchar_t text[128] = {};
            LVITEMW item{};
            item.iSubItem = column;
            item.pszText = text;
            item.cchTextMax = 128;
            ::SendMessageW(table, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                           reinterpret_cast<LPARAM>(&item));
            return win32::Utf8(text);
        };
        EXPECT_EQ(cell(0, 0), "Arithmetic mean of the bytes");
        EXPECT_EQ(cell(1, 1), "undefined (all bytes equal)");
        EXPECT_EQ(cell(1, 2), "close to 0");
        wchar_t heading[64] = {};
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT;
        column.pszText = heading;
        column.cchTextMax = 64;
        ::SendMessageW(table, LVM_GETCOLUMNW, 2, reinterpret_cast<LPARAM>(&column));
        EXPECT_EQ(win32::Utf8(heading), "Truly random sequence");

        // The histogram drawn into a picture of its size: bars in their
        // colour, the expected count's solid line across the plot.
        HWND histogram = ::GetDlgItem(child, win32::kReportHistogram);
        RECT area{};
        ::GetClientRect(histogram, &area);
        ASSERT_GT(area.right, 300);
        ASSERT_GT(area.bottom, 150);
        HDC screen = ::GetDC(nullptr);
        HDC dc = ::CreateCompatibleDC(screen);
        HBITMAP picture = ::CreateCompatibleBitmap(screen, area.right, area.bottom);
        ::ReleaseDC(nullptr, screen);
        HGDIOBJ old = ::SelectObject(dc, picture);
        DRAWITEMSTRUCT draw{.CtlType = ODT_STATIC,
                            .CtlID = win32::kReportHistogram,
                            .itemID = 0,
                            .itemAction = ODA_DRAWENTIRE,
                            .itemState = 0,
                            .hwndItem = histogram,
                            .hDC = dc,
                            .rcItem = area,
                            .itemData = 0};
        ::SendMessageW(child, WM_DRAWITEM, win32::kReportHistogram, reinterpret_cast<LPARAM>(&draw));
        int bars = 0;
        int guide = 0;
        int white = 0;
        for (int y = 0; y < area.bottom; ++y) {
            for (int x = 0; x < area.right; ++x) {
                const COLORREF pixel = ::GetPixel(dc, x, y);
                bars += pixel == RGB(0x4a, 0x78, 0xb5) ? 1 : 0;
                guide += pixel == RGB(0xd6, 0x27, 0x28) ? 1 : 0;
                white += pixel == RGB(0xff, 0xff, 0xff) ? 1 : 0;
            }
        }
        ::SelectObject(dc, old);
        ::DeleteObject(picture);
        ::DeleteDC(dc);
        EXPECT_GT(bars, 256 * 10);
        EXPECT_GT(guide, area.right / 2);
        EXPECT_GT(white, area.right * area.bottom / 3);

        HWND close = ::GetDlgItem(child, IDOK);
        EXPECT_EQ(Utf8Of(close), "Close");
        ::SendMessageW(close, BM_CLICK, 0, 0);
    };
    dialog_->ShowQualityReport(report);
    EXPECT_TRUE(shown);
}

// What the thread timer below does on every tick.
std::function<void()>* onTick = nullptr;

TEST_F(Win32WizardTest, CancelDuringATransferAsksFirst) {
    program().recorder = std::make_unique<cBITrecorder>(SlowCapture());
    int presses = 0;
    std::function<void()> press = [&] {
        if (presses < 2 && Shown(kProgress) && Enabled(kCancel)) {
            answers_.boxAnswers.push_back(presses == 0 ? IDNO : IDYES);
            ++presses;
            ::SendMessageW(W(kCancel), BM_CLICK, 0, 0);
        }
    };
    onTick = &press;
    // A thread timer, so it fires inside the recording loop's pumping too.
    const UINT_PTR presser = ::SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) {
        if (onTick != nullptr) {
            (*onTick)();
        }
    });
    const int32_t result = Run([&] {
        ToSummary(*this, kSourceSound);
        TransferCancelledOnSecondAsking(*this, presses);
    });
    ::KillTimer(nullptr, presser);
    onTick = nullptr;
    EXPECT_EQ(result, wizard::kCancelled);
    ExpectTwoCancelQuestions(*this);
    EXPECT_LT(program().recorder->ProducedCount(), kVariant1Size);
    ExpectHostUnchanged();
}

// Ports in use are offered as they are: folders stand in for them here (a
// folder opened as a device is refused as busy, like a port another program holds).
TEST_F(Win32WizardTest, OnlyASinglePortIsPreselected) {
    const std::string first = Utf8FromPath(dir_.path() / "COM-A");
    const std::string second = Utf8FromPath(dir_.path() / "COM-B");
    std::filesystem::create_directories(PathFromUtf8(first));
    std::filesystem::create_directories(PathFromUtf8(second));
    cCOMrecording& generator = *program().generator;

    generator.SetPortCandidates({second});
    Wizard(program(), *dialog_).Build();
    ASSERT_NO_FATAL_FAILURE(ExpectTheOnlyPortTaken(*this, generator, second));

    Fresh();
    generator.SetPort("");
    generator.SetPortCandidates({first, second});
    const int32_t result = Run([&] { ChooseAmongTwoPorts(*this, generator, first, second); });
    EXPECT_EQ(result, wizard::kCancelled);
}

// The first passphrase through the masked dialog: every objection (90 the two
// differ, 91 too short, 92 too long, 93 a character outside Windows-1252) is
// shown and the dialog asked again; the fields take more than the limit, so
// 92 can be reached at all.
TEST_F(Win32WizardTest, PassphraseDialogChecks) {
    const std::string tooLong(65, 'x');
    answers_.typed = {{"abcdefg", "abcdefh"},
                      {"abc", "abc"},
                      {tooLong, tooLong},
                      {"Ωmega-phrase", "Ωmega-phrase"},
                      {"Grüße aus Köln", "Grüße aus Köln"}};
    FirstPassphrase passphrase;
    ASSERT_TRUE(AskFirstPassphrase(*dialog_, program().catalogue, 6, 64, passphrase));
    EXPECT_EQ(passphrase.Utf8(), "Grüße aus Köln");
    EXPECT_EQ(answers_.passphrasePrompts, 5);
    EXPECT_TRUE(answers_.passwordStyle);
    ASSERT_EQ(answers_.boxes.size(), 4u);
    const C_LANGUAGE& texts = program().catalogue;
    EXPECT_EQ(answers_.boxes[0].text, texts.Text(90));
    EXPECT_EQ(answers_.boxes[1].text, FillPlaceholder(texts.Text(91), 6));
    EXPECT_EQ(answers_.boxes[2].text, FillPlaceholder(texts.Text(92), 64));
    EXPECT_EQ(answers_.boxes[3].text, texts.Text(93));
    EXPECT_EQ(answers_.counts[2], "65 / 64");

    answers_.typed = {{"", "", true}};
    EXPECT_FALSE(AskFirstPassphrase(*dialog_, program().catalogue, 6, 64, passphrase));
    EXPECT_TRUE(passphrase.Empty());
}

}  // namespace
}  // namespace keymill::test
