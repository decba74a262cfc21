// The QX_ functions of a link (CCorvexW32::GetCorvexVersion3Handle). Results as for
// CCorvexW32: the count of bytes or items moved, or a negative corvex_error.
#pragma once

struct corvex_qx;
typedef corvex_qx* QX_HANDLE;

// The library's version and build number; any output may be null.
int QX_Version(int* major, int* minor, int* revision, int* build);

// The whole programmable-I/O image: 12 bytes, byte n holding points 8n+1 ... 8n+8,
// lowest point in bit 0. Gives 12.
int QX_ReadPIO(QX_HANDLE handle, unsigned char* image);
int QX_WritePIO(QX_HANDLE handle, const unsigned char* image);

// Directions of ports 1-4: four bytes, non-zero = input port. Gives 4.
int QX_GetPIODirection(QX_HANDLE handle, unsigned char* directions);
int QX_SetPIODirection(QX_HANDLE handle, const unsigned char* directions);

// 0 active-high, 1 active-low: the module inverts its digital points.
int QX_SetPolarity(QX_HANDLE handle, int activeLow);

// Range codes of A/D channels 1-16: 16 bytes. Gives 16.
int QX_GetAnalogInputRanges(QX_HANDLE handle, unsigned char* ranges);
int QX_SetAnalogInputRanges(QX_HANDLE handle, const unsigned char* ranges);

// Output codes of channelCount channels from firstChannel (0-based): two bytes each,
// high byte first. The two reserved arguments must be 0. Gives the bytes written,
// 2 x channelCount.
int QX_WriteAnalogOutputs(QX_HANDLE handle, int firstChannel, int channelCount, int reserved1,
                          int reserved2, const unsigned char* codes);
