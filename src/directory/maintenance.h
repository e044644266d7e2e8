// Adding, copying, changing and deleting banks from the list.
//
// Each action leaves current_zone as it found it. After Esc in a form it
// leaves action_code and event_kind "00" so that the list goes on; after
// the form was accepted action_code keeps the accepting key (Tab: the list
// goes on; Alt+X, Alt+F4: the list ends once the action is done). Whatever
// changed the file refills the page. On a directory this user may only
// read (bank_file_read_only()) each of them shows one message instead and
// changes nothing.
#ifndef BLZ_DIRECTORY_MAINTENANCE_H_
#define BLZ_DIRECTORY_MAINTENANCE_H_

namespace blz::directory {

// The record area (with its new record number) in the form, written when
// accepted; "satz-da!" and the form again while its key exists already. A
// record number that another user took meanwhile is replaced by the next
// free one. The list then begins with the new record.
void insert_record();
// Ins: a new, empty record.
void add_bank();
// F6: a new record, starting from a copy of the highlighted one.
void copy_bank();
// F3: the highlighted record, read with a lock, changed in the form. A new
// key moves the record; a new key that another record has is refused with
// "satz-da!" and the form comes back with the edits (Esc there leaves the
// record as it was).
void change_bank();
// Del: the highlighted record, read with a lock, deleted after
// "satz-loesch?".
void delete_bank();

}  // namespace blz::directory

#endif  // BLZ_DIRECTORY_MAINTENANCE_H_
