// The console toolkit: the only layer between the rest of the system and the screen,
// keyboard and speaker. This chief header declares the colour sets, key codes, the output
// window, frames, the saved-row stack, the title line, the Ins indicator, tones, the line
// editor, questions and message boxes, and the text helpers. The screen itself is an 80x25
// array of (character, attribute) cells owned here, as video memory; the platform terminal
// shows it when the program waits.
//
// Positions are (column, row), 1-based. Cursor positions given to GotoXY are relative to the
// output window, as on the PC.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/terminal.h"

// ---- key codes -------------------------------------------------------------------------
// Plain codes, and the scan codes that follow a 0 for extended keys.
constexpr int KeyBackspace = 8;
constexpr int KeyTab = 9;
constexpr int KeyEnter = 13;
constexpr int KeyShiftTab = 15;
constexpr int KeyExit = 26;  // Ctrl-Z: ends a form; from the File menu, the program
constexpr int KeyEsc = 27;
constexpr int KeySpace = 32;
constexpr int KeyF1 = 59;
constexpr int KeyF5 = 63;
constexpr int KeyF6 = 64;
constexpr int KeyF10 = 68;
constexpr int KeyHome = 71;
constexpr int KeyUp = 72;
constexpr int KeyPgUp = 73;
constexpr int KeyLeft = 75;
constexpr int KeyRight = 77;
constexpr int KeyEnd = 79;
constexpr int KeyDown = 80;
constexpr int KeyPgDn = 81;
constexpr int KeyIns = 82;
constexpr int KeyDel = 83;
constexpr int KeyCtrlLeft = 115;
constexpr int KeyCtrlRight = 116;
constexpr int KeyCtrlEnd = 117;
constexpr int NoKeyWaiting = 255;  // PollKey's answer when no key is waiting

// FormExitKeys = {26, 27, 68, 117}: a special key in this set ends an edit and is handed to
// the caller as 26.
bool IsFormExitKey(int code);

// ---- display and colour sets ---------------------------------------------------------
constexpr int SingleFrame = 1;
constexpr int DoubleFrame = 2;

// Which program's variant of the shared modules is in force: marlconv shows messages and
// status panels in other colour sets and uses another colour set 9 in scheme 1.
enum class ProgramVariant { kMarlova, kMarlconv };

// Resets all console state: the screen (blank, attribute 07h), colour sets to their
// monochrome values, colour set 1 current, the full-screen output window (1,1)-(79,25),
// an empty saved-row stack, InsertMode off, InvalidKeyHandler = ShowInvalidKey, and the
// program variant. Attaches the screen to the platform terminal.
void InitConsole(ProgramVariant variant = ProgramVariant::kMarlova);
ProgramVariant CurrentVariant();

// The display decision, set once by ChooseDisplay.
extern bool MonoAdapter;
extern int AdapterClass;  // 0, 2 or 3
// Loads the colour values of scheme 1 or 2 into the ten colour sets (colour operation).
void LoadColourScheme(int scheme);
// Tells the platform terminal which display mode is in force.
void SetDisplayMode(platform::DisplayMode mode);

void UseColourSet(int n);  // n = 1..10
int CurrentColourSet();
// The attribute colour set n gives (background * 16 + foreground, kept to 8 bits).
uint8_t ColourSetAttribute(int n);
// Sets the text attribute directly, without going through a colour set (shutdown, the
// storage engine's fatal box).
void SetTextAttribute(uint8_t attribute);
uint8_t TextAttribute();
// Switches the text colour to its low-intensity form (foreground bit 3 off).
void LowVideo();
void UseBrightBackgrounds(int adapter_class);

// ---- the screen, output window and cursor ----------------------------------------------
// The cells, as video memory. Rows and columns 1-based.
platform::ScreenImage& Screen();
std::string RowText(int row);           // 80 characters
uint8_t AttrAt(int col, int row);
uint8_t CharAt(int col, int row);

// Makes the rectangle (screen coordinates) the output window and puts the cursor at its
// top-left cell; a rectangle that does not fit the screen is ignored.
void SetWindow(int left, int top, int right, int bottom);
void ClearWindow();       // blanks the window in the current attribute, cursor to top-left
void GotoXY(int col, int row);  // relative to the window; a position outside it is ignored
int WhereX();             // relative to the window
int WhereY();
// Writes text at the cursor in the current attribute; wraps at the window's right edge and
// scrolls the window when written past its bottom-right cell (when a character follows a
// filled bottom-right cell, or on a line feed in the bottom row). Carriage return, line
// feed and backspace move the cursor; a bell (7) is skipped.
void Write(std::string_view text);
void WriteLn(std::string_view text = {});  // text, then carriage return and line feed
// Writes a stored text (a field's value, a list line) as Write does, except that every code
// is drawn as its character in one cell, controls included: a tab or line end kept in a
// record is shown where it stands, never obeyed as a cursor move.
void WriteChars(std::string_view text);
void WriteAt(int col, int row, std::string_view text);  // GotoXY then Write
void ClearToEndOfLine();  // blanks from the cursor to the window's right edge
void InsertLine();        // inserts a blank line at the cursor row; lines below move down
void DeleteLine();        // deletes the cursor row; lines below move up

// ---- regions ----------------------------------------------------------------------------
void PaintBaseScreen();
void SetTitle(std::string_view text);
// Corners, lines and title go to the given screen cells whatever the output window; the
// inside is not touched.
void DrawFrame(int left, int top, int right, int bottom, int style, std::string_view title);
// Saved-row stack: whole screen rows pushed and popped in last-in, first-out order.
void SaveRows(int first, int last);
void RestoreRows(int first, int last);
size_t SavedRowDepth();  // entries on the stack (tests)
void SaveCursor();
void RestoreCursor();
void UpdateInsIndicator();
bool InsertMode();

// ---- keyboard, speaker and time ------------------------------------------------------
int WaitKey();  // one code; an extended key gives 0 and then its scan code
int PollKey();  // a waiting key's code, or 255; never waits
bool KeyWaiting();  // true when a key is waiting; takes nothing, never waits
void Tone(int steps, int ms);  // 522 Hz times the semitone factor `steps` times
int ToneFrequency(int steps);
void ErrorBeep();
void Delay(int ms);  // shows the screen and waits
// Shows the screen now (a status panel or a line of progress of a long job), without
// waiting; otherwise the screen reaches the terminal at the next wait for a key.
void ShowScreenNow();

// ---- line editor ----------------------------------------------------------------------
void ShowPrompt(std::string_view text);
void EditLine(std::string& text, int width, int col, int row, int& key, std::string_view prompt);
using InvalidKeyProc = void (*)();
void SetInvalidKeyHandler(InvalidKeyProc handler);

// ---- questions and message boxes ---------------------------------------------------------
using CharSet = std::bitset<256>;
const CharSet& AnyKeySet();
const CharSet& YesNoSet();
// Asks on row 24 until a code in `allowed` is typed (upper-cased); ends with colour set 1.
void AskChoice(std::string_view question, const CharSet& allowed, char& answer);
// kind: 0 information, 1 warning, 2 error, other plain. Waits for one key.
void ShowMessage(std::string_view text, int kind);
// As ShowMessage with a second line under the first (a printer command's own message);
// each line is cut to the box's width. An empty second line leaves that row blank.
void ShowMessageLines(std::string_view first, std::string_view second, int kind);
void ShowInvalidKey();
// The colour set a message kind or a status-panel style is drawn in, for this program.
int MessageColourSet(int kind);
int StatusColourSet(int style);

// ---- error texts and text helpers --------------------------------------------------------
// The text and kind ShowIoError uses for a code.
std::string IoErrorText(int code, int* kind);
void ShowIoError(int code);
std::string RepeatChar(char c, int count);
std::string IntToText(int16_t value);
int16_t TextToInt(std::string_view text);
// Whole-number reading shared by TextToInt and field validation: leading blanks, optional
// sign, decimal digits or "$" and hex digits, nothing after; must fit 32 bits signed.
bool ReadWholeNumber(std::string_view text, int32_t* value);
std::string UpperText(std::string_view text);
std::string TodayText();
