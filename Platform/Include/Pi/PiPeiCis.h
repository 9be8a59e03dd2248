// PEI Foundation interfaces: the PEI services table and PPI descriptors, in PI layout.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef PLATFORM_PI_PEI_CIS_H_
#define PLATFORM_PI_PEI_CIS_H_

#include <Pi/PiStatusCode.h>
#include <Uefi/UefiBaseType.h>

// Describes, as fixed binary layouts, the table through which a PEIM calls the PEI Foundation and
// the descriptors by which modules publish PPIs or ask to be notified of them. A module holds an
// EFI_PEI_SERVICES **, picks a service from the table behind it, and passes the same double
// pointer back to the services whose signatures ask for it. The function pointer types come first
// because the table is built from them. The static assertions hold descriptor and table to 4-byte
// pointers, so a build with another pointer size stops here instead of calling through wrong
// slots.
typedef VOID *EFI_PEI_FILE_HANDLE;
typedef VOID *EFI_PEI_FV_HANDLE;
typedef UINT32 EFI_BOOT_MODE;
typedef UINTN EFI_FV_FILETYPE_;  // not used; keeps member types readable
typedef UINT8 EFI_FV_FILETYPE;
typedef UINT8 EFI_SECTION_TYPE;

// Named ahead of its body because the service signatures take pointers to the very table that
// holds them.
struct _EFI_PEI_SERVICES;
typedef struct _EFI_PEI_SERVICES EFI_PEI_SERVICES;

#define EFI_PEI_PPI_DESCRIPTOR_PIC 0x00000001u
#define EFI_PEI_PPI_DESCRIPTOR_PPI 0x00000010u
#define EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK 0x00000020u
#define EFI_PEI_PPI_DESCRIPTOR_NOTIFY_DISPATCH 0x00000040u
// Mask of both notify bits, 0x20 | 0x40, so one test tells a notify descriptor from a PPI
// descriptor, whose bit is 0x10.
#define EFI_PEI_PPI_DESCRIPTOR_NOTIFY_TYPES 0x00000060u
// Marks the last descriptor of a list, which is itself still a valid entry. Lists carry no count,
// so a walk without this bit would run into whatever memory follows. A list of one PPI has the
// flags 0x80000010.
#define EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST 0x80000000u

typedef struct {
  UINTN Flags;
  EFI_GUID *Guid;
  VOID *Ppi;
} EFI_PEI_PPI_DESCRIPTOR;
// Three 4-byte members: a list is walked in steps of 12 bytes, so padding or wider pointers would
// misplace every entry after the first.
static_assert(sizeof(EFI_PEI_PPI_DESCRIPTOR) == 12, "EFI_PEI_PPI_DESCRIPTOR layout on IA32");

// Breaks a cycle: the callback type takes a pointer to the descriptor, and the descriptor holds
// the callback.
struct _EFI_PEI_NOTIFY_DESCRIPTOR;
// PeiServices lacks the CONST that the service signatures have, and C++ does not convert between
// the two double pointers implicitly; a callback that passes it on to a service needs a cast.
typedef EFI_STATUS(EFIAPI *EFI_PEIM_NOTIFY_ENTRY_POINT)(EFI_PEI_SERVICES **PeiServices,
                                                        struct _EFI_PEI_NOTIFY_DESCRIPTOR *NotifyDescriptor, VOID *Ppi);
// Same shape as EFI_PEI_PPI_DESCRIPTOR, with a function pointer in the third slot, so only the
// bits in Flags tell which of the two a descriptor is.
typedef struct _EFI_PEI_NOTIFY_DESCRIPTOR {
  UINTN Flags;
  EFI_GUID *Guid;
  EFI_PEIM_NOTIFY_ENTRY_POINT Notify;
} EFI_PEI_NOTIFY_DESCRIPTOR;

typedef EFI_STATUS(EFIAPI *EFI_PEIM_ENTRY_POINT2)(EFI_PEI_FILE_HANDLE FileHandle, CONST EFI_PEI_SERVICES **PeiServices);

typedef EFI_STATUS(EFIAPI *EFI_PEI_INSTALL_PPI)(CONST EFI_PEI_SERVICES **PeiServices,
                                                CONST EFI_PEI_PPI_DESCRIPTOR *PpiList);
typedef EFI_STATUS(EFIAPI *EFI_PEI_REINSTALL_PPI)(CONST EFI_PEI_SERVICES **PeiServices,
                                                  CONST EFI_PEI_PPI_DESCRIPTOR *OldPpi,
                                                  CONST EFI_PEI_PPI_DESCRIPTOR *NewPpi);
// Instance counts from 0 among the PPIs with the same GUID. The interface comes back through Ppi
// and its descriptor through PpiDescriptor; the descriptor is what a caller needs as OldPpi to
// reinstall.
typedef EFI_STATUS(EFIAPI *EFI_PEI_LOCATE_PPI)(CONST EFI_PEI_SERVICES **PeiServices, CONST EFI_GUID *Guid,
                                               UINTN Instance, EFI_PEI_PPI_DESCRIPTOR **PpiDescriptor, VOID **Ppi);
typedef EFI_STATUS(EFIAPI *EFI_PEI_NOTIFY_PPI)(CONST EFI_PEI_SERVICES **PeiServices,
                                               CONST EFI_PEI_NOTIFY_DESCRIPTOR *NotifyList);
typedef EFI_STATUS(EFIAPI *EFI_PEI_GET_BOOT_MODE)(CONST EFI_PEI_SERVICES **PeiServices, EFI_BOOT_MODE *BootMode);
typedef EFI_STATUS(EFIAPI *EFI_PEI_SET_BOOT_MODE)(CONST EFI_PEI_SERVICES **PeiServices, EFI_BOOT_MODE BootMode);
typedef EFI_STATUS(EFIAPI *EFI_PEI_GET_HOB_LIST)(CONST EFI_PEI_SERVICES **PeiServices, VOID **HobList);
typedef EFI_STATUS(EFIAPI *EFI_PEI_CREATE_HOB)(CONST EFI_PEI_SERVICES **PeiServices, UINT16 Type, UINT16 Length,
                                               VOID **Hob);
typedef EFI_STATUS(EFIAPI *EFI_PEI_FFS_FIND_NEXT_VOLUME2)(CONST EFI_PEI_SERVICES **PeiServices, UINTN Instance,
                                                          EFI_PEI_FV_HANDLE *VolumeHandle);
// FileHandle is both input and output: the search continues after the file it names, and NULL
// starts at the volume's first file, so it must be initialised before the first call.
typedef EFI_STATUS(EFIAPI *EFI_PEI_FFS_FIND_NEXT_FILE2)(CONST EFI_PEI_SERVICES **PeiServices,
                                                        EFI_FV_FILETYPE SearchType, CONST EFI_PEI_FV_HANDLE FvHandle,
                                                        EFI_PEI_FILE_HANDLE *FileHandle);
typedef EFI_STATUS(EFIAPI *EFI_PEI_FFS_FIND_SECTION_DATA2)(CONST EFI_PEI_SERVICES **PeiServices,
                                                           EFI_SECTION_TYPE SectionType, EFI_PEI_FILE_HANDLE FileHandle,
                                                           VOID **SectionData);
typedef EFI_STATUS(EFIAPI *EFI_PEI_INSTALL_PEI_MEMORY)(CONST EFI_PEI_SERVICES **PeiServices,
                                                       EFI_PHYSICAL_ADDRESS MemoryBegin, UINT64 MemoryLength);
// Memory is a 64-bit address even on IA32, where UINTN and pointers have 32 bits; passing the
// address of a 32-bit variable would let the service write past it.
typedef EFI_STATUS(EFIAPI *EFI_PEI_ALLOCATE_PAGES)(CONST EFI_PEI_SERVICES **PeiServices, UINT32 MemoryType, UINTN Pages,
                                                   EFI_PHYSICAL_ADDRESS *Memory);
// The table has FreePages for pages but no counterpart that frees pool.
typedef EFI_STATUS(EFIAPI *EFI_PEI_ALLOCATE_POOL)(CONST EFI_PEI_SERVICES **PeiServices, UINTN Size, VOID **Buffer);
// Source is not CONST, so C++ callers with constant data must cast. Like SetMem, this takes no
// PeiServices and returns no status.
typedef VOID(EFIAPI *EFI_PEI_COPY_MEM)(VOID *Destination, VOID *Source, UINTN Length);
typedef VOID(EFIAPI *EFI_PEI_SET_MEM)(VOID *Buffer, UINTN Size, UINT8 Value);
// Data is a header whose payload follows it directly in memory, with the lengths of both in its
// HeaderSize and Size.
typedef EFI_STATUS(EFIAPI *EFI_PEI_REPORT_STATUS_CODE)(CONST EFI_PEI_SERVICES **PeiServices, EFI_STATUS_CODE_TYPE Type,
                                                       EFI_STATUS_CODE_VALUE Value, UINT32 Instance,
                                                       CONST EFI_GUID *CallerId, CONST EFI_STATUS_CODE_DATA *Data);
typedef EFI_STATUS(EFIAPI *EFI_PEI_RESET_SYSTEM)(CONST EFI_PEI_SERVICES **PeiServices);
typedef EFI_STATUS(EFIAPI *EFI_PEI_FFS_FIND_BY_NAME)(CONST EFI_GUID *FileName, EFI_PEI_FV_HANDLE VolumeHandle,
                                                     EFI_PEI_FILE_HANDLE *FileHandle);
// FileInfo is untyped here, as in the volume and second file variants, so the compiler cannot
// check that the caller's buffer has the structure the service fills.
typedef EFI_STATUS(EFIAPI *EFI_PEI_FFS_GET_FILE_INFO)(EFI_PEI_FILE_HANDLE FileHandle, VOID *FileInfo);
typedef EFI_STATUS(EFIAPI *EFI_PEI_FFS_GET_VOLUME_INFO)(EFI_PEI_FV_HANDLE VolumeHandle, VOID *VolumeInfo);
typedef EFI_STATUS(EFIAPI *EFI_PEI_REGISTER_FOR_SHADOW)(EFI_PEI_FILE_HANDLE FileHandle);
// Unlike the second version, this one selects among several sections of the same type by
// SectionInstance and also returns an authentication status.
typedef EFI_STATUS(EFIAPI *EFI_PEI_FFS_FIND_SECTION_DATA3)(CONST EFI_PEI_SERVICES **PeiServices,
                                                           EFI_SECTION_TYPE SectionType, UINTN SectionInstance,
                                                           EFI_PEI_FILE_HANDLE FileHandle, VOID **SectionData,
                                                           UINT32 *AuthenticationStatus);
typedef EFI_STATUS(EFIAPI *EFI_PEI_FFS_GET_FILE_INFO2)(EFI_PEI_FILE_HANDLE FileHandle, VOID *FileInfo);
typedef VOID(EFIAPI *EFI_PEI_RESET2_SYSTEM)(UINT32 ResetType, EFI_STATUS ResetStatus, UINTN DataSize, VOID *ResetData);
typedef EFI_STATUS(EFIAPI *EFI_PEI_FREE_PAGES)(CONST EFI_PEI_SERVICES **PeiServices, EFI_PHYSICAL_ADDRESS Memory,
                                               UINTN Pages);

// Reads as text in memory because IA32 is little-endian: the lowest byte, 0x50, is the 'P' and
// comes first.
#define PEI_SERVICES_SIGNATURE 0x5652455320494550ull  // "PEI SERV"

// Every member in the UEFI PI order; a real Foundation fills the whole table.
struct _EFI_PEI_SERVICES {
  EFI_TABLE_HEADER Hdr;
  EFI_PEI_INSTALL_PPI InstallPpi;
  EFI_PEI_REINSTALL_PPI ReInstallPpi;
  EFI_PEI_LOCATE_PPI LocatePpi;
  EFI_PEI_NOTIFY_PPI NotifyPpi;
  EFI_PEI_GET_BOOT_MODE GetBootMode;
  EFI_PEI_SET_BOOT_MODE SetBootMode;
  EFI_PEI_GET_HOB_LIST GetHobList;
  EFI_PEI_CREATE_HOB CreateHob;
  EFI_PEI_FFS_FIND_NEXT_VOLUME2 FfsFindNextVolume;
  EFI_PEI_FFS_FIND_NEXT_FILE2 FfsFindNextFile;
  EFI_PEI_FFS_FIND_SECTION_DATA2 FfsFindSectionData;
  EFI_PEI_INSTALL_PEI_MEMORY InstallPeiMemory;
  EFI_PEI_ALLOCATE_PAGES AllocatePages;
  EFI_PEI_ALLOCATE_POOL AllocatePool;
  EFI_PEI_COPY_MEM CopyMem;
  EFI_PEI_SET_MEM SetMem;
  EFI_PEI_REPORT_STATUS_CODE ReportStatusCode;
  EFI_PEI_RESET_SYSTEM ResetSystem;
  // A pointer to an interface, not a service. Declared VOID *, it keeps its 4-byte slot without
  // needing the PPI's definition; users cast it to the type named beside it.
  VOID *CpuIo;   // EFI_PEI_CPU_IO_PPI *
  VOID *PciCfg;  // EFI_PEI_PCI_CFG2_PPI *
  EFI_PEI_FFS_FIND_BY_NAME FfsFindFileByName;
  EFI_PEI_FFS_GET_FILE_INFO FfsGetFileInfo;
  EFI_PEI_FFS_GET_VOLUME_INFO FfsGetVolumeInfo;
  EFI_PEI_REGISTER_FOR_SHADOW RegisterForShadow;
  EFI_PEI_FFS_FIND_SECTION_DATA3 FindSectionData3;
  EFI_PEI_FFS_GET_FILE_INFO2 FfsGetFileInfo2;
  EFI_PEI_RESET2_SYSTEM ResetSystem2;
  EFI_PEI_FREE_PAGES FreePages;
};
static_assert(OFFSET_OF(EFI_PEI_SERVICES, InstallPpi) == 24, "services follow the 24-byte header");
// Third service: 24 + 2 * 4 = 32.
static_assert(OFFSET_OF(EFI_PEI_SERVICES, LocatePpi) == 32, "LocatePpi offset");
// Sixteen services precede it: 24 + 16 * 4 = 88. A member added, dropped or resized before it
// fails this check.
static_assert(OFFSET_OF(EFI_PEI_SERVICES, ReportStatusCode) == 88, "ReportStatusCode offset");
// Twenty slots precede it, the two VOID pointers included: 24 + 20 * 4 = 104.
static_assert(OFFSET_OF(EFI_PEI_SERVICES, FfsFindFileByName) == 104, "FfsFindFileByName offset");
// 28 slots in all: 24 + 28 * 4 = 136. The size catches a lost or extra member at the end, but no
// check notices two equally sized neighbours swapped.
static_assert(sizeof(EFI_PEI_SERVICES) == 136, "EFI_PEI_SERVICES size on IA32");

#endif
