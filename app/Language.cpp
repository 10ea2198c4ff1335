/*
 * Turns a fixed table of German and English texts, keyed by message index, into one column of
 * strings per language. The calls depend on order: Prepare empties every column and picks the
 * language from a language id, Fill copies kTexts into the kGerman and kEnglish columns, and
 * Complete lends English to every other language's empty slots, which only has something to lend
 * after Fill. Text then reads from the current column, and FillPlaceholder puts a number into
 * texts that carry ##.
 */
#include "app/Language.h"

namespace keymill {

namespace {

// One catalogue entry: a message index and its two texts. Indexes are not contiguous, and a gap
// has no entry, so its slot keeps the empty string Prepare left. Several texts end in an open
// colon or parenthesis because callers append a figure, and entries 91, 92 and 104 carry ## for
// FillPlaceholder.
struct Entry {
    // The slot that both columns use for this text. Fill indexes the table with it unchecked, so
    // it must lie within the table's index range.
    int index;
    const char* german;
    // The text that languages 2 and up fall back to through Complete wherever their own slot is
    // empty.
    const char* english;
};

// Line breaks inside a text are a single CR; 70 and 93 use CR LF.
constexpr Entry kTexts[] = {
    {1, "de", "en"},
    {2, "Deutsch", "English"},
    {3, "OK", "OK"},
    {4, "Optionen", "Options"},
    {5, "Methode", "Method"},
    {6, "Variante 1 (Passphrasen bleiben erhalten; Umfang: ",
     "Version 1 (Passphrases will remain; Size: "},
    {7, "Variante 2 (Gesamte PAD-Datei ersetzen; Umfang: ",
     "Version 2 (Replace entire PAD-file; Size: "},
    {8, "Andere Gr\u00f6\u00dfe in Bytes", "Other size in bytes"},
    {10, "Speicherort", "Location"},
    {11, "Datei", "File"},
    {12, "Multimediadateien", "Multimedia files"},
    {13, "Bilddateien", "Image files"},
    {14, "Videodateien", "Video files"},
    {15, "Audiodateien", "Audio files"},
    {16, "Alle Dateien", "All files"},
    {17, "Durchsuchen...", "Browse..."},
    {18, "Hardware", "Hardware"},
    {19, "Hardware an der seriellen Schnittstelle", "Hardware connected to serial interface"},
    {20, "Soundkarte", "Sound card"},
    {21, "Audioger\u00e4te", "Audio devices"},
    {22, "Speicherort \u00f6ffnen", "Open location"},
    {23, "Abbrechen", "Cancel"},
    {24, "<< Zur\u00fcck", "<< Back"},
    {25, "Weiter >>", "Next >>"},
    {26, "Gr\u00f6\u00dfe:", "Size:"},
    {27, "Baud", "Baud"},
    {28, "Datenbits", "Data bits"},
    {29, "Parit\u00e4t", "Parity"},
    {30, "Stoppbits", "Stop bits"},
    {31, "Die neue PAD-Datei wurde erfolgreich erstellt.",
     "The new PAD file was successfully created."},
    {32,
     "Fertigen Sie unbedingt Sicherungskopien der neuen PAD-Datei an\r"
     "und bewahren Sie die zugeh\u00f6rigen Datentr\u00e4ger sorgf\u00e4ltig auf!",
     "Customize necessarily protection-copies of the new PAD file\r"
     "and store the corresponding disk-medias carefully!"},
    {33,
     "Diese Methode nutzt das Eigenrauschen der Soundkarte. Sind mehrere Soundkarten "
     "vorhanden, sollten Sie die interne Soundkarte ausw\u00e4hlen.\r\r"
     "Verwenden Sie den Mikrofoneingang als Aufnahmequelle und stellen Sie die "
     "Aufnahmelautst\u00e4rke hoch ein!\r"
     "Ein Mikrofon muss nicht angeschlossen sein.",
     "This method uses inherent noise on the sound card. You should select the internal sound "
     "card when several sound cards are present in the system.\r\r"
     "Use the microphone jack as a recorder and regulate the record volume highly!\r"
     "A microphone doesn't have to be connected."},
    {34, "Das Rauschen der ausgew\u00e4hlten Soundkarte wird aufgezeichnet.",
     "The swish of the selected sound card shall recorded."},
    {35, "Zufallszahlendatei aktivieren", "Activate random number file"},
    {36, "Multimediadatei aufbereiten", "Prepare multimedia file"},
    {37, "Datei aufbereiten", "Prepare file"},
    {39,
     "Die vorhandene PAD-Datei wird \u00fcberschrieben. Dateien, die mit diesem PAD "
     "verschl\u00fcsselt wurden, lassen sich danach m\u00f6glicherweise nicht mehr "
     "entschl\u00fcsseln.\r\r"
     "Wenn Sie auf 'Nein' klicken, k\u00f6nnen Sie das Programm noch beenden, Ihre Dateien "
     "entschl\u00fcsseln und Sicherungskopien des vorhandenen PADs anlegen. Dazu starten Sie "
     "Tessarin und w\u00e4hlen den Men\u00fcpunkt 'Extras' >> 'Programmdateien sichern'.\r\r"
     "Sind Sie sicher, dass Sie die vorhandene PAD-Datei ersetzen m\u00f6chten?",
     "The existing PAD file is being overwritten. Files that have been encrypted with this PAD "
     "may then no longer be decrypted.\r\r"
     "If you click 'No', you can still quit the program, decrypt your files and make backup "
     "copies of the existing PAD. If you want to make backup copies, you can start Tessarin and "
     "use the menu item 'Extras' >> 'Save program files'.\r\r"
     "Are you sure you want to replace the existing PAD file?"},
    {40, "Sicherheitsabfrage", "Security question"},
    {41, "Bitte w\u00e4hlen Sie eine Datei aus!", "Please select a file!"},
    {42, "Die Datei konnte nicht bewertet werden.", "The file could not be assessed."},
    {43, "Akzeptiert werden WAV-Dateien im PCM-Format mit 22050 Hz, 16 Bit, mono.",
     "Will be accepted WAV files in PCM format with 22050 kHz, 16 bit, mono."},
    {44, "Die WAV-Datei enth\u00e4lt eine ung\u00fcltige Datenl\u00e4nge.",
     "The WAV file contains invalid data length."},
    {45, "Die Aufnahme der WAV-Datei wurde \u00fcbersteuert.",
     "Recording of the WAV file was overcontrolled."},
    {46, "Die Aufnahme der WAV-Datei wurde zu schwach ausgesteuert.",
     "Recording of the WAV file was understeered."},
    {47, "Die Aufnahme konnte nicht gestartet werden.", "The recording could not be started."},
    {48, "Die Datei ist zu klein.", "The file is too small."},
    {49, "Erforderliche Mindestgr\u00f6\u00dfe: ", "Required minimum size: "},
    {50, "Die statistische Verteilung der Zufallszahlen ist schlecht.",
     "The statistical distribution of the random numbers is bad."},
    {51, "Die statistische Verteilung der Zufallszahlen ist schlecht.",
     "The preliminary statistical distribution of the random numbers is bad."},
    {53,
     "Der Datenempfang wurde unterbrochen oder ist mit den Verbindungseinstellungen nicht "
     "m\u00f6glich.",
     "The data reception is interrupted or the data reception is not possible with the "
     "connection settings."},
    {54, "Aktuellen Vorgang abbrechen?", "Cancel current process?"},
    {55, "Schreibzugriff ist erforderlich.", "Write access is required."},
    {56, "Bitte kopieren Sie Keymill in den Tessarin-Programmordner!",
     "Please copy Keymill into the Tessarin program folder!"},
    {57, "Keymill ist mit der vorhandenen Tessarin-Installation nicht kompatibel.",
     "Keymill is not compatible with the existing Tessarin installation."},
    {58, "Die Sicherungskopie der aktuellen PAD-Datei ist fehlgeschlagen.",
     "The backup copy of the current PAD file failed."},
    {59, "Die Sicherungskopie der neuen PAD-Datei ist fehlgeschlagen.",
     "The backup copy of the new PAD file failed."},
    {60,
     "W\u00e4hlen Sie eine Schnittstelle aus!\r\r"
     "M\u00f6glicherweise ist das Ger\u00e4t nicht angeschlossen. Schlie\u00dfen Sie das "
     "Ger\u00e4t in diesem Fall an den Computer an und starten Sie das Programm erneut.",
     "Select an interface!\r\r"
     "Possibly device is unplugged. In this case, connect the device to the computer and start "
     "the program again."},
    {61,
     "Tessarin wurde unter dem aktuellen Benutzerprofil offenbar noch nicht verwendet. Bitte "
     "starten Sie Tessarin einmal, damit es sich einrichten kann! Danach k\u00f6nnen Sie Keymill "
     "verwenden.",
     "Apparently Tessarin has not been used by the current user profile. Please start Tessarin "
     "once to perform the initialization! Then you can use Keymill."},
    {62,
     "Keymill arbeitet in der vorliegenden Version 2.3.x nur, wenn Tessarin nicht im "
     "Windows-Programmordner installiert wurde.\r\r"
     "Verwenden Sie Keymill f\u00fcr jede Tessarin-Installation, die au\u00dferhalb der "
     "\u00dcberwachung durch die Windows-Benutzerkontensteuerung liegt.",
     "Keymill works in the present version 2.3.x only when Tessarin was not installed in "
     "Windows-program-folder."},
    {63, "Die Datei enth\u00e4lt fehlerhafte Eintr\u00e4ge.",
     "The file contains incorrect entries."},
    {64, "Die Datei kann nicht ge\u00f6ffnet werden.", "Can't open file."},
    {65, "Die Pr\u00fcfsumme kann nicht erzeugt werden.", "Can't generate checksum."},
    {66, "Der Ordner kann nicht erstellt werden.", "Can't create folder."},
    {67, "Die Datei kann nicht gesichert werden.", "Can't backup file."},
    {68, "Das Verzeichnis kann nicht gelesen werden.", "Can't list directory."},
    {69, "Die Ordnerablage ist inkonsistent.", "Inconsistent folder storage."},
    {70,
     "Der obige Ordner dient zum Speichern von Arbeitskopien Ihrer PAD-Dateien. Wenn Sie "
     "ordnungsgem\u00e4\u00dfe Sicherungen Ihrer PAD-Dateien besitzen, kann dieser Ordner "
     "gel\u00f6scht werden.\r\n\r\n"
     "Tun Sie dies nur, wenn Sie sich absolut sicher sind!",
     "The folder above is used to save working copies of your PAD files. If you have proper "
     "backups of your PAD files, this folder can be deleted.\r\n\r\n"
     "Do this only if you are absolutely sure!"},
    {72, "Systemfehler: ", "System error: "},
    {73, "Der Dateivergleich ist fehlgeschlagen.", "File comparison failed."},
    {74, "Datei nicht gefunden.", "File not found."},
    {75, "UNUSED1", "UNUSED1"},
    {76, "Die Datei kann nicht geladen werden.", "Can't load file."},
    {77, "UNUSED2", "UNUSED2"},
    {78, "Die Datei kann nicht gespeichert werden.", "Can't save file."},
    {81, "Die Passphrase ist ung\u00fcltig.", "Passphrase invalid."},
    {87, "Geben Sie hier Ihre erste Passphrase ein!", "Enter your first passphrase here!"},
    {88, "Neue Passphrase eingeben:", "Enter new passphrase:"},
    {89, "Passphrase best\u00e4tigen:", "Confirm passphrase:"},
    {90, "Die beiden Eingaben stimmen nicht \u00fcberein.", "The two entries do not match."},
    {91, "Die Passphrase muss mindestens ## Zeichen lang sein!",
     "The passphrase must be at least ## characters long!"},
    {92, "Die maximale Anzahl von ## Zeichen ist erreicht.",
     "The maximum number of ## characters entered."},
    {93,
     "Die Passphrase enth\u00e4lt Zeichen im Unicode-Format.\r\n\r\n"
     "Dies wird in dieser Programmversion nicht unterst\u00fctzt.",
     "The passphrase contains characters in Unicode format.\r\n\r\n"
     "This is not supported in this program version."},
    // Beyond the original range (95 to 100 stay empty): the quality report and
    // the health test of the random sources.
    {101, "Qualit\u00e4tsbericht\u2026", "Quality report\u2026"},
    {102,
     "Die Zufallsquelle liefert ein gleichbleibendes Signal: Ein Wert wiederholt sich weit "
     "h\u00e4ufiger, als es bei Rauschen m\u00f6glich ist. Die \u00dcbertragung wurde "
     "abgebrochen, es wurde nichts geschrieben.\r\r"
     "Pr\u00fcfen Sie das Ger\u00e4t und seinen Anschluss (bei der Soundkarte: "
     "Aufnahmequelle und Aufnahmelautst\u00e4rke).",
     "The random source delivers a constant signal: one value repeats far more often than "
     "noise ever could. The transfer was stopped and nothing was written.\r\r"
     "Check the device and its connection (for the sound card: recording source and "
     "recording level)."},
    {103, "Qualit\u00e4tsbericht der neuen PAD-Datei", "Quality report of the new PAD file"},
    {104,
     "Die neue PAD-Datei umfasst ## Bytes. Jede Kennzahl steht neben dem Wert, den eine echte "
     "Zufallsfolge ergibt.",
     "The new PAD file holds ## bytes. Each figure stands beside what a truly random sequence "
     "gives."},
    {105, "Kennzahl", "Figure"},
    {106, "Diese PAD-Datei", "This PAD file"},
    {107, "Echte Zufallsfolge", "Truly random sequence"},
    {108, "Informationsgehalt je Byte (Entropie)", "Information per byte (entropy)"},
    {109, "nahe 8 Bit", "close to 8 bits"},
    {110, "Chi-Quadrat \u00fcber die 256 Bytewerte", "Chi-square over the 256 byte values"},
    {111, "um 255 (in 98 von 100 F\u00e4llen 205 bis 310)",
     "about 255 (205 to 310 in 98 cases out of 100)"},
    {112, "Anteil der Zufallsfolgen mit gr\u00f6\u00dferem Chi-Quadrat",
     "Random sequences with a larger chi-square"},
    {113, "meist 10 % bis 90 %, selten unter 1 % oder \u00fcber 99 %",
     "mostly 10 % to 90 %, rarely below 1 % or above 99 %"},
    {114, "Arithmetisches Mittel der Bytes", "Arithmetic mean of the bytes"},
    {115, "nahe 127,5", "close to 127.5"},
    {116, "Monte-Carlo-Wert von Pi", "Monte Carlo value of pi"},
    {117, "nahe 3,14159", "close to 3.14159"},
    {118, "Abweichung", "error"},
    {119, "Serielle Korrelation benachbarter Bytes", "Serial correlation of neighbouring bytes"},
    {120, "nahe 0", "close to 0"},
    {121, "nicht definiert (alle Bytes gleich)", "undefined (all bytes equal)"},
    {122, "FIPS-140-2-Tests: Bl\u00f6cke zu 20.000 Bit mit Fehler",
     "FIPS 140-2 tests: 20,000-bit blocks failing"},
    {123, "etwa 1 von 1.000 Bl\u00f6cken", "about 1 block in 1,000"},
    {124, "Min-Entropie je Byte (h\u00e4ufigster Wert)",
     "Min-entropy per byte (most common value)"},
    {125, "knapp unter 8 Bit (bei kleinen Dateien etwas weniger)",
     "just under 8 bits (a little less for small files)"},
    {126, "Bit", "bits"},
    {127, "H\u00e4ufigkeit der 256 Bytewerte", "How often each of the 256 byte values occurs"},
    {128, "erwartete Anzahl", "expected count"},
    {129, "Endpr\u00fcfung: h\u00f6chste zul\u00e4ssige Anzahl (niedrigste + 20\u00b7\u221aE)",
     "final check: highest count allowed (lowest + 20\u00b7\u221aE)"},
    {130, "Soundkarte: niedrigste zul\u00e4ssige Anzahl (E/2)",
     "sound card: lowest count allowed (E/2)"},
    {131, "Soundkarte: h\u00f6chste zul\u00e4ssige Anzahl (4E)",
     "sound card: highest count allowed (4E)"},
    {132, "Schlie\u00dfen", "Close"},
    // Start-up's one sentence after it mended an interrupted installation.
    {133, "Eine unterbrochene Installation einer neuen PAD-Datei wurde abgeschlossen.",
     "An interrupted installation of a new PAD file has been completed."},
    {134,
     "Eine unterbrochene Installation einer neuen PAD-Datei wurde r\u00fcckg\u00e4ngig gemacht; "
     "die bisherige PAD-Datei bleibt in Gebrauch.",
     "An interrupted installation of a new PAD file has been undone; the previous PAD file "
     "remains in use."},
};

}  // namespace

// Picks the column by current_ offset by kLowestLanguage and the slot by index offset by
// kLowestIndex.
std::string C_LANGUAGE::Text(int index) const {
    // An index outside the catalogue range yields an empty string instead of a read past the
    // table, so callers need not check the index first.
    if (index < kLowestIndex || index > kHighestIndex) {
        return {};
    }
    return table_[static_cast<std::size_t>(current_ - kLowestLanguage)]
                 [static_cast<std::size_t>(index - kLowestIndex)];
}

// A language number outside the supported range is ignored and the previous language stays
// current. Nothing is refilled, so later texts come from whatever Prepare, Fill and Complete left
// in that column.
void C_LANGUAGE::SetLanguage(int language) {
    if (language >= kLowestLanguage && language <= kHighestLanguage) {
        current_ = language;
    }
}

// Five ids give kGerman, four give kEnglish, four single ids give the plain numbers 2 to 5, and
// every other id falls back to kEnglish, so an unlisted id still gets the full English texts.
int C_LANGUAGE::LanguageFor(uint16_t id) {
    switch (id) {
        case 0x0407:
        case 0x0807:
        case 0x0C07:
        case 0x1007:
        case 0x1407: return kGerman;
        case 0x0404:
        case 0x0804:
        case 0x0C04:
        case 0x1004: return kEnglish;
        // kTexts has no texts for languages 2 to 5, so after Complete their columns show English
        // wherever they are empty.
        case 0x040E: return 2;
        case 0x041F: return 3;
        case 0x040C: return 4;
        case 0x0412: return 5;
        default: return kEnglish;
    }
}

// Because this clears first, a second Prepare starts from empty columns instead of keeping texts
// from an earlier Fill. It must come before Fill, or it would wipe what Fill wrote.
void C_LANGUAGE::Prepare(uint16_t uiLanguageId) {
    for (auto& column : table_) {
        // Every slot gets the empty string, so a slot no entry fills reads as empty rather than as
        // leftover text.
        column.fill(std::string{});
    }
    // Only the language is chosen here; the column stays empty until Fill and, for languages 2 and
    // up, Complete.
    current_ = LanguageFor(uiLanguageId);
}

void C_LANGUAGE::Fill() {
    // Writes each entry into both columns at its own index. If an index appeared twice in kTexts,
    // the later entry's texts would win.
    for (const Entry& e : kTexts) {
        table_[kGerman][static_cast<std::size_t>(e.index)] = e.german;
        table_[kEnglish][static_cast<std::size_t>(e.index)] = e.english;
    }
}

// Fills the gaps of languages 2 to kHighestLanguage from the English column, slot by slot. A slot
// that already holds its own text keeps it, and a slot that is empty in English stays empty.
void C_LANGUAGE::Complete() {
    for (int language = 2; language <= kHighestLanguage; ++language) {
        // Index 0 is never visited, so that slot is never copied.
        for (int index = 1; index <= kHighestIndex; ++index) {
            std::string& text = table_[static_cast<std::size_t>(language)][static_cast<std::size_t>(index)];
            if (text.empty()) {
                // The assignment copies the English string, so a later change to the English
                // column does not reach the other languages.
                text = table_[kEnglish][static_cast<std::size_t>(index)];
            }
        }
    }
}

// Replaces every pair of # signs with the number and keeps a lone # as it is. Example: "at least
// ## characters" with 8 gives "at least 8 characters".
std::string FillPlaceholder(std::string_view text, long long number) {
    std::string out;
    // The number is formatted once, outside the loop, by std::to_string, so a negative number
    // keeps its minus sign in every replacement.
    const std::string value = std::to_string(number);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The i + 1 bound keeps a # at the very end from reading past the text. Example: "###"
        // with 5 matches the first two signs, moves to index 2, finds no partner for the last #
        // and yields "5#".
        if (text[i] == '#' && i + 1 < text.size() && text[i + 1] == '#') {
            out += value;
            // Steps over the second # so that it cannot pair again with a # that follows it.
            ++i;
        } else {
            out += text[i];
        }
    }
    // Text without ## comes back unchanged, and an empty text gives an empty string.
    return out;
}

}  // namespace keymill
