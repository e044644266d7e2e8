// The list's word that the directory's database server was lost and found
// again: the connection was made afresh and the list goes on.
#ifndef BLZ_DIRECTORY_CONNECTION_NOTICE_H_
#define BLZ_DIRECTORY_CONNECTION_NOTICE_H_

namespace blz::directory {

// Called once per pass of the list: shows the bank file's notice on the
// message line when it has one (no wait: the next key goes on), and blanks
// the line once at the next pass. `shown` tells whether it stands there.
void show_connection_notice(bool& shown);

}  // namespace blz::directory

#endif  // BLZ_DIRECTORY_CONNECTION_NOTICE_H_
