// Message texts by number from a message file. Any thread; no state is kept between calls but whether a file was
// passed over.
//
// The file is UTF-8 text, one message a line, "VTXnnnnT: text" (nnnn the number, T the type letter E, W or I);
// lines that begin with ';' are comments. A file name without a folder is looked up in the current directory,
// then beside the executable, then in ../share/voltrix from the executable's folder (the installed layout).
#pragma once

#include "platform/types.h"

// Copies message ulMsgNumber's text followed by CR LF into pBuf (not terminated) and its length into *pcbMsg.
// A text that does not fit in cbBuf bytes is cut there and ERROR_MR_MSG_TOO_LONG returned. Insertion texts
// are not supported: cTable must be 0. Errors: ERROR_FILE_NOT_FOUND (no such file), ERROR_ACCESS_DENIED (a file
// that cannot be opened), ERROR_MR_MID_NOT_FOUND (no such number), ERROR_MR_INV_MSGF_FORMAT (a file that cannot
// be read as messages: not a regular file, larger than 1 MiB, or a read error). A bare name is looked for in the
// other places when the current folder has no usable message file of that name: none at all, or one that cannot
// be opened or read as messages or holds no message line. When no place has a usable file, the code is the one
// the first file that was there gave.
APIRET DosGetMessage(PCSZ* pTable, ULONG cTable, PCHAR pBuf, ULONG cbBuf, ULONG ulMsgNumber, PCSZ pszFileName,
                     PULONG pcbMsg);

// TRUE once in a process, after a lookup first passed over a file of the current folder that was there but was no
// usable message file, with the code that file gave in *prc; FALSE before and ever after. The reporter logs it.
BOOL VtxMessageFilePassedOver(APIRET* prc);
