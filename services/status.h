#pragma once
// The answer of a routine that can fail: 0 when it did what was asked,
// otherwise the number of the condition, which is also the number of the
// message that explains it (the message file, install/messages.txt). A
// routine that reports a condition itself returns the number it reported.
//
// Status is [[nodiscard]]: a caller looks at every answer, or says with a
// commented (void) why it need not. It is an unscoped enumeration with a
// fixed underlying type: an answer reaches show_message, a comparison or a
// plain int as it stands, while an int becomes a Status only by an explicit
// conversion (Status{n}), so a count or a record number cannot pass for one
// by accident. A module names the numbers only it returns beside their users:
//   constexpr Status kMsgNoLayout{55};
enum [[nodiscard]] Status : int{
    kOk = 0,
    // The user backed out (the up arrow, Tab at the start of a field, Esc in
    // a list): the line editor, field input, look-up lists and dialogs.
    kBackedOut = 45,
    // A field left unchanged with the down arrow.
    kDownUnchanged = -45,
};
