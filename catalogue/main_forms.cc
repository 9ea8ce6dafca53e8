// The main screen: the fields of the tape and program forms at their fixed places, the
// frames and fixed characters around them, the loops that move through each form, and the
// moves of a TapeRec or ProgRec into and out of the fields.
#include "catalogue/main_forms.h"

#include <array>

#include "catalogue/catalogue.h"
#include "console/console.h"

// Draws and runs the two forms, with the field values as the go-between for screen and records.
// ShowTape and ShowProgram copy the catalogue's current record into the fields and draw them; the
// edit loops change only the fields; TapeFromForm and the two ProgramFromForm functions copy the
// fields back, so an edit reaches no record until one of them is called. The pointer lists filled
// in the constructor fix the order that the loops rely on. A program takes its tape number from
// the tape form, so the right tape must stand there before a program is stored.
MainForms::MainForms()
    : TapeNumber(16, 4, 4, 0, KindText, false, "Tape Number:", ""),
      Brand(30, 4, 10, 0, KindText, false, "Brand:", ""),
      PurchaseMonth(59, 4, 2, 0, KindByte, true, "Date Purchased:", ""),
      PurchaseDay(62, 4, 2, 0, KindByte, true, "", ""),
      PurchaseYear(65, 4, 4, 0, KindInteger, true, "", ""),
      TapeLength(16, 5, 4, 0, KindInteger, false, "Tape Length:", ""),
      TapeTitle(30, 5, 30, 0, KindText, false, "Title:", ""),
      ProgramNumber(17, 7, 4, 0, KindText, false, "Program Nbr:", ""),
      StartPosition(39, 7, 4, 0, KindInteger, true, "Start Position:", ""),
      EndPosition(60, 7, 4, 0, KindInteger, true, "End Position:", ""),
      Length(75, 7, 4, 0, KindInteger, false, "Length:", ""),
      SP(12, 9, "SP", true, true),
      LP(18, 9, "LP", true, false),
      EP(24, 9, "EP", true, false),
      RecordedMonth(46, 9, 2, 0, KindByte, true, "Date Recorded:", ""),
      RecordedDay(49, 9, 2, 0, KindByte, true, "", ""),
      RecordedYear(52, 9, 4, 0, KindInteger, true, "", ""),
      RecordedHour(66, 9, 2, 0, KindByte, true, "Time:", ""),
      RecordedMinute(69, 9, 2, 0, KindByte, true, "", ""),
      PM(72, 9, "PM", true, false),
      Title(13, 11, 30, 0, KindText, false, "Title:", ""),
      SubTitle(13, 12, 30, 0, KindText, false, "SubTitle:", ""),
      Star(13, 14, 30, 0, KindText, false, "Star:", ""),
      CoStar(13, 15, 30, 0, KindText, false, "Co-Star:", ""),
      Guests1(13, 17, 30, 0, KindText, false, "Guests:", ""),
      Guests2(13, 18, 30, 0, KindText, false, "", ""),
      G(48, 13, "G", true, false),
      PG(57, 13, "PG", true, false),
      PG13(66, 13, "PG-13", true, false),
      R(48, 15, "R", true, false),
      X(57, 15, "X", true, false),
      None(66, 15, "None", true, true),
      Keep(45, 17, "Keep", true, false),
      Category(63, 17, 15, 0, KindText, false, "Category:", ""),
      Notes1(9, 20, 70, 0, KindText, false, "Notes:", ""),
      Notes2(9, 21, 70, 0, KindText, false, "", ""),
      Notes3(9, 22, 70, 0, KindText, false, "", "") {
  // These lists point at this object's own members, so a copied MainForms would still refer to the
  // fields of the one it was copied from.
  TapeFields = {&TapeNumber, &Brand, &PurchaseMonth, &PurchaseDay, &PurchaseYear, &TapeLength, &TapeTitle};
  ProgramTextFields = {&ProgramNumber, &StartPosition, &EndPosition, &Length,  &RecordedMonth,
                       &RecordedDay,   &RecordedYear,  &RecordedHour, &RecordedMinute, &Title,
                       &SubTitle,      &Star,          &CoStar,       &Guests1, &Guests2,
                       &Category,      &Notes1,        &Notes2,       &Notes3};
  FormatGroup = {&SP, &LP, &EP};
  // None has to stay last: ClearProgramForm turns off the first five by index, and
  // ProgramFieldsFromForm pairs the same five with its rating letters.
  RatingGroup = {&G, &PG, &PG13, &R, &X, &None};
  // Thirty objects for twenty-three positions: the three format choices share position 5 and the
  // six rating choices share position 18.
  ProgramObjects = {&ProgramNumber, &StartPosition, &EndPosition, &Length, &SP,      &LP,       &EP,
                    &RecordedMonth, &RecordedDay,   &RecordedYear, &RecordedHour, &RecordedMinute,
                    &PM,            &Title,         &SubTitle,    &Star,    &CoStar,  &Guests1,  &Guests2,
                    &G,             &PG,            &PG13,        &R,       &X,       &None,     &Keep,
                    &Category,      &Notes1,        &Notes2,      &Notes3};
}

namespace {

// The text field at a position of the program form, or null for the choice groups (5, 18)
// and the switches (11, 19).
TextField* ProgramTextAt(MainForms& f, int position) {
  // Slot 0 is unused because positions count from 1. The null slots must match the cases that
  // EditProgramForm handles itself, since its default branch dereferences the result.
  const std::array<TextField*, kProgramFormCount + 1> at = {
      nullptr,       &f.ProgramNumber, &f.StartPosition, &f.EndPosition, &f.Length,  nullptr,
      &f.RecordedMonth, &f.RecordedDay, &f.RecordedYear, &f.RecordedHour, &f.RecordedMinute,
      nullptr,       &f.Title,         &f.SubTitle,      &f.Star,        &f.CoStar,  &f.Guests1,
      &f.Guests2,    nullptr,          nullptr,          &f.Category,    &f.Notes1,  &f.Notes2,
      &f.Notes3};
  // The index is not checked, so position must lie between 0 and kProgramFormCount.
  return at[position];
}

// A tape or program number shorter than four characters, empty included, is made four wide.
void NormaliseNumberField(TextField& field) {
  if (field.Value.size() < 4) field.Value = NormaliseNumber(field.Value);
}

// Edits one text field and draws it again, so that it shows the value as it is kept: padded
// with zeros, normalised, or marked invalid.
void EditTextField(int& key, TextField& field, bool is_number) {
  EditField(key, field);
  // Done before the field is drawn, and whichever key ended the edit, so leaving the form early
  // still keeps a four-wide number.
  if (is_number) NormaliseNumberField(field);
  field.Show();
}

// Enter ends a form only where the next position would be 1, that is, on wrapping round from the
// last field. Any other key that leads to position 1 just moves there.
bool EndsForm(int key, int next) { return key == KeyExit || (key == KeyEnter && next == 1); }

// Fills every program field but the program number, and the tape number from the tape form.
void ProgramFieldsFromForm(ProgRec& rec, bool blank_format_when_none) {
  MainForms& f = TheForms();
  rec.SetTapeNumber(f.TapeNumber.Value);
  rec.SetStartPosition(f.StartPosition.Value);
  rec.SetEndPosition(f.EndPosition.Value);
  // With no format chosen, an added program gets 'E' while a changed one gets a blank. ShowProgram
  // turns no choice on for a blank format, so changing such a record without touching the group
  // stores the blank again.
  if (IsOn(f.SP))
    rec.SetFormat('S');
  else if (IsOn(f.LP))
    rec.SetFormat('L');
  else if (IsOn(f.EP) || !blank_format_when_none)
    rec.SetFormat('E');
  else
    rec.SetFormat(' ');
  rec.SetLength(TextToInt(f.Length.Value));
  rec.SetTitle(f.Title.Value);
  rec.SetSubTitle(f.SubTitle.Value);
  rec.SetRecordedYear(TextToInt(f.RecordedYear.Value));
  rec.SetRecordedMonth(TextToInt(f.RecordedMonth.Value));
  rec.SetRecordedDay(TextToInt(f.RecordedDay.Value));
  rec.SetRecordedHour(TextToInt(f.RecordedHour.Value));
  rec.SetRecordedMinute(TextToInt(f.RecordedMinute.Value));
  rec.SetRecordedPM(f.PM.State);
  // 'N' stands both for None and for no rating chosen, so None needs no letter in the table. For
  // example, PG-13 is at index 2 of RatingGroup and is stored as 'M', the letter ShowProgram turns
  // back into PG-13.
  char rating = 'N';
  const char letters[] = {'G', 'P', 'M', 'R', 'X'};
  for (int i = 0; i < 5; ++i) {
    if (IsOn(*f.RatingGroup[i])) {
      rating = letters[i];
      break;
    }
  }
  rec.SetRating(rating);
  rec.SetCategory(f.Category.Value);
  rec.SetStar(f.Star.Value);
  rec.SetCoStar(f.CoStar.Value);
  rec.SetGuests1(f.Guests1.Value);
  rec.SetGuests2(f.Guests2.Value);
  rec.SetNotes1(f.Notes1.Value);
  rec.SetNotes2(f.Notes2.Value);
  rec.SetNotes3(f.Notes3.Value);
  rec.SetKeep(f.Keep.State);
}

}  // namespace

void DrawMainScreen() {
  MainForms& f = TheForms();
  PaintBaseScreen();
  SetTitle(TitleText);
  UseColourSet(1);
  for (TextField* field : f.TapeFields) field->Show();
  // Chosen again so that the fixed characters do not depend on the colour set left by showing the
  // fields.
  UseColourSet(1);
  // The separators fill the gaps between fields: the month takes columns 59 and 60, the day 62 and
  // 63, and the year starts at 65, which leaves 61 and 64 free.
  WriteAt(61, 4, "/");
  WriteAt(64, 4, "/");
  DrawFrame(1, 6, 79, 23, SingleFrame, "Program");
  DrawFrame(46, 12, 74, 16, SingleFrame, "Rating");
  WriteAt(3, 9, "Format:");
  WriteAt(48, 9, "/");
  WriteAt(51, 9, "/");
  WriteAt(68, 9, ":");
  DrawProgramForm();
}

void ClearTapeForm() {
  for (TextField* field : TheForms().TapeFields) ClearField(*field);
}

void ClearProgramForm() {
  MainForms& f = TheForms();
  for (TextField* field : f.ProgramTextFields) ClearField(*field);
  TurnOff(f.SP);
  TurnOff(f.LP);
  // EP is the format of a cleared form, so a program added without touching the group is stored as
  // 'E'.
  TurnOn(f.EP);
  for (int i = 0; i < 5; ++i) TurnOff(*f.RatingGroup[i]);
  TurnOn(f.None);
  // Setting State changes only the value; the drawing of the whole form at the end brings it to
  // the screen.
  f.PM.State = false;
  f.Keep.State = false;
  DrawProgramForm();
}

void DrawProgramForm() {
  for (ScreenObject* object : TheForms().ProgramObjects) object->Show();
  UseColourSet(1);
}

// With keep_number the tape number is never edited or normalised, and moving back onto it acts as
// Enter there.
void EditTapeForm(bool keep_number) {
  MainForms& f = TheForms();
  int current = 1;
  for (;;) {
    int key = KeyEnter;  // a number that may not change is passed over as if Enter were pressed
    if (current != 1 || !keep_number) EditTextField(key, *f.TapeFields[current - 1], current == 1);
    int next = NextFieldIndex(key, kTapeFormCount, current);
    // Tested before current is updated, so the Enter that finishes the last field leaves the loop
    // instead of starting again at the number.
    if (EndsForm(key, next)) break;
    current = next;
  }
}

void EditProgramForm() {
  MainForms& f = TheForms();
  int current = 1;
  for (;;) {
    int key = 0;
    // Positions 5 and 18 each edit a whole choice group as one stop; every other position is a
    // single field or switch.
    switch (current) {
      case 5:
        EditChoiceGroup(key, f.FormatGroup);
        break;
      case 18:
        EditChoiceGroup(key, f.RatingGroup);
        break;
      case 11:
        EditSwitch(key, f.PM);
        break;
      case 19:
        EditSwitch(key, f.Keep);
        break;
      default:
        EditTextField(key, *ProgramTextAt(f, current), current == 1);
        break;
    }
    int next = NextFieldIndex(key, kProgramFormCount, current);
    if (EndsForm(key, next)) break;
    current = next;
  }
}

void ShowTape(Catalogue& cat) {
  MainForms& f = TheForms();
  const TapeRec& t = cat.CurrentTape;
  f.TapeNumber.Value = t.TapeNumber();
  f.Brand.Value = t.Brand();
  f.PurchaseYear.Value = IntToText(t.PurchaseYear());
  f.PurchaseMonth.Value = IntToText(t.PurchaseMonth());
  f.PurchaseDay.Value = IntToText(t.PurchaseDay());
  f.TapeLength.Value = IntToText(t.TapeLength());
  f.TapeTitle.Value = t.Title();
  for (TextField* field : f.TapeFields) field->Show();
}

void TapeFromForm(Catalogue& cat) {
  MainForms& f = TheForms();
  TapeRec& t = cat.CurrentTape;
  // Cleared first so that nothing of the previous tape stays in the record. The number is taken as
  // it stands in the field, already made four wide if it was edited through EditTapeForm.
  t.Clear();
  t.SetTapeNumber(f.TapeNumber.Value);
  t.SetBrand(f.Brand.Value);
  t.SetPurchaseYear(TextToInt(f.PurchaseYear.Value));
  t.SetPurchaseMonth(TextToInt(f.PurchaseMonth.Value));
  t.SetPurchaseDay(TextToInt(f.PurchaseDay.Value));
  t.SetTapeLength(TextToInt(f.TapeLength.Value));
  t.SetTitle(f.TapeTitle.Value);
}

void ShowProgram(Catalogue& cat) {
  MainForms& f = TheForms();
  const ProgRec& p = cat.CurrentProgram;
  f.ProgramNumber.Value = p.ProgramNumber();
  f.StartPosition.Value = p.StartPosition();
  f.EndPosition.Value = p.EndPosition();
  // All are turned off first, so a format other than 'S', 'L' or 'E' shows as no choice instead of
  // leaving the previous program's choice on.
  for (ChoiceField* choice : f.FormatGroup) TurnOff(*choice);
  switch (p.Format()) {
    case 'S': TurnOn(f.SP); break;
    case 'L': TurnOn(f.LP); break;
    case 'E': TurnOn(f.EP); break;
    default: break;
  }
  f.Length.Value = IntToText(p.Length());
  f.Title.Value = p.Title();
  f.SubTitle.Value = p.SubTitle();
  f.RecordedYear.Value = IntToText(p.RecordedYear());
  f.RecordedMonth.Value = IntToText(p.RecordedMonth());
  f.RecordedDay.Value = IntToText(p.RecordedDay());
  f.RecordedHour.Value = IntToText(p.RecordedHour());
  f.RecordedMinute.Value = IntToText(p.RecordedMinute());
  f.PM.State = p.RecordedPM();
  // An unknown rating letter likewise leaves the group with nothing on, and a later change then
  // stores it as 'N'.
  for (ChoiceField* choice : f.RatingGroup) TurnOff(*choice);
  switch (p.Rating()) {
    case 'G': TurnOn(f.G); break;
    case 'P': TurnOn(f.PG); break;
    case 'M': TurnOn(f.PG13); break;
    case 'R': TurnOn(f.R); break;
    case 'X': TurnOn(f.X); break;
    case 'N': TurnOn(f.None); break;
    default: break;
  }
  f.Category.Value = p.Category();
  f.Star.Value = p.Star();
  f.CoStar.Value = p.CoStar();
  f.Guests1.Value = p.Guests1();
  f.Guests2.Value = p.Guests2();
  f.Notes1.Value = p.Notes1();
  f.Notes2.Value = p.Notes2();
  f.Notes3.Value = p.Notes3();
  f.Keep.State = p.Keep();
  DrawProgramForm();
}

// Builds the record afresh, number included; the false argument makes 'E' the format when none is
// chosen.
void ProgramFromFormForAdd(Catalogue& cat) {
  ProgRec& p = cat.CurrentProgram;
  p.Clear();
  p.SetProgramNumber(TheForms().ProgramNumber.Value);
  ProgramFieldsFromForm(p, false);
}

// The record is not cleared and its program number is not taken from the form, so the number stays
// that of the current program whatever the field holds.
void ProgramFromFormForChange(Catalogue& cat) { ProgramFieldsFromForm(cat.CurrentProgram, true); }
