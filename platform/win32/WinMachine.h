#pragma once
#include <string>
#include "WinTypes.h"

#ifndef WBEM_E_NOT_FOUND
#define WBEM_E_NOT_FOUND (static_cast<HRESULT>(0x80041002u))
#endif

// What WMI tells a Windows program about the machine's firmware tables, for the
// classes and properties the launcher asks: Win32_BaseBoard.SerialNumber and
// Win32_ComputerSystemProduct.UUID. They come from /sys/class/dmi/id (board_serial,
// product_uuid; both readable by root only); without product_uuid the UUID is made
// from /etc/machine-id. S_OK with the text, WBEM_E_NOT_FOUND when the machine does
// not tell it or the class or property is not one of these.
HRESULT Win32WmiGetString(LPCWSTR wmiClass, LPCWSTR property, std::wstring& value);
// Reads the firmware facts from other files (tests); empty texts restore the system's.
void Win32SetFirmwareFiles(const std::string& dmiFolder, const std::string& machineIdFile);

// The version of the system's kernel, as a Windows program reads it from the file
// version of kernel32.dll: the first four numbers of the kernel release (uname).
BOOL Win32GetKernelVersion(DWORD* major, DWORD* minor, DWORD* build, DWORD* revision);
// Replaces the kernel release text that uname gives (tests); "" restores it.
void Win32SetKernelRelease(const std::string& release);
