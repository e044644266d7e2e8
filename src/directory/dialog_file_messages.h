// The bank file's messages drawn by the dialog layer: file errors as a
// prompt on the message line, a locked record as a message.
#ifndef BLZ_DIRECTORY_DIALOG_FILE_MESSAGES_H_
#define BLZ_DIRECTORY_DIALOG_FILE_MESSAGES_H_

namespace blz::directory {

// Makes the bank file show its messages through the dialog layer (done at
// every start of the program; harmless when repeated).
void use_dialog_file_messages();

}  // namespace blz::directory

#endif  // BLZ_DIRECTORY_DIALOG_FILE_MESSAGES_H_
