// Control codes of the unit's drivers opened by name, and the data each one takes (DeviceIoControl
// is declared in platform/core/files.h).
//
// | device                  | code                      | in                     | out                 |
// |-------------------------|---------------------------|------------------------|---------------------|
// | "PIC1:" micro-controller| PIC_INIT 0xD0000010       | -                      | -                   |
// |                         | PIC_EEPROM_WRITE 0xD000001C | {item, 0xFF or 0x00} | -                   |
// |                         | PIC_EEPROM_READ 0xD0000020| {item}                 | 1 byte              |
// |                         | PIC_REG_READ 0xD000003C   | {register 2, 4 or 6}   | 1 byte (size 0 is taken as 1) |
// |                         | PIC_RESET 0xD0000018      | -                      | - (the unit restarts)|
// | "BKL1:" backlight       | BKL_GET_LEVEL 0x220008    | -                      | u32 level           |
// | "AVO1:", "TVP1:", "VxV1:" | AV_STOP 0xB0000198      | -                      | -                   |
// |                         | AV_SET_CHANNEL 0xA0010010 | u32 channel or 0/1     | -                   |
// | "UID1:" device number   | UID_GET_NUMBER 0xA00100CC | -                      | u32 number          |
// | "SVD1:" storage control | UPDATE_LOCK 0xA000280C    | 1 byte: 1 lock, 2 unlock | -                 |
// |                         | PORT_MODE 0xA0002810      | 1 byte: 2 or 1         | -                   |
// |                         | EBOOT_ACCESS 0xA0002828   | -                      | -                   |
// |                         | BIT_DATA_QUERY 0xA0002850 | -                      | 1 byte              |
// |                         | CLEAR_BIT_DATA 0xA0002854 | length 1, no data read | -                   |
// |                         | SET_BIT_DATA 0xA0002858   | length 1, no data read | -                   |
// |                         | COMMIT_SLOT 0xA000285C    | -                      | -                   |
//
// SET_BIT_DATA also opens the flash store's staging slot (flash_slot.h); COMMIT_SLOT switches to the
// slot's system; the unlock (UPDATE_LOCK 2) drops a slot that was not committed.
//
// Item 0 of the micro-controller's EEPROM is the boot mode (0xFF automatic, 0x00 manual), item 5 the
// rear-camera guide line, item 16 the automatic start of the AV input. Registers 2, 4 and 6 hold the
// firmware version's hundreds, tens and units.
#pragma once

#include "platform/core/types.h"

#define IOCTL_PIC_INIT 0xD0000010u
#define IOCTL_PIC_EEPROM_WRITE 0xD000001Cu
#define IOCTL_PIC_EEPROM_READ 0xD0000020u
#define IOCTL_PIC_REG_READ 0xD000003Cu
#define IOCTL_PIC_RESET 0xD0000018u

#define IOCTL_BKL_GET_LEVEL 0x00220008u

#define IOCTL_AV_STOP 0xB0000198u
#define IOCTL_AV_SET_CHANNEL 0xA0010010u

#define IOCTL_UID_GET_NUMBER 0xA00100CCu

#define IOCTL_SVD_UPDATE_LOCK 0xA000280Cu
#define IOCTL_SVD_PORT_MODE 0xA0002810u
#define IOCTL_SVD_EBOOT_ACCESS 0xA0002828u
#define IOCTL_SVD_BIT_DATA_QUERY 0xA0002850u
#define IOCTL_SVD_CLEAR_BIT_DATA 0xA0002854u
#define IOCTL_SVD_SET_BIT_DATA 0xA0002858u
#define IOCTL_SVD_COMMIT_SLOT 0xA000285Cu

// EEPROM items and registers of the micro-controller.
#define PIC_ITEM_BOOT_MODE 0
#define PIC_ITEM_GUIDE_LINE 5
#define PIC_ITEM_AV_AUTOSTART 16
