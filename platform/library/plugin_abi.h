/*
 * The C boundary between a host program and an ORMA module (a ".dpm" shared object).
 * This is the only header a host includes; it holds no C++ and no type of the module's classes.
 *
 * Conventions
 * - Every routine returns an int32_t status: 0 for success, a negative code otherwise
 *   (ORMA_STATUS_*). No exception crosses this boundary: the module answers any exception with
 *   ORMA_STATUS_EXCEPTION, or with the code a library error carries.
 * - Routines are fetched by number through _PI_GetRoutineDescriptor and cast to the typedef
 *   named beside each selector. Numbers are never reused; new selectors are only added.
 * - Four-character codes are 32-bit, first character most significant: ORMA_FOUR_CHAR_CODE.
 * - Names and paths come back as length-prefixed texts: a length byte, then that many
 *   characters, no NUL. The caller's buffer holds ORMA_NAME_BUFFER_SIZE (256) bytes.
 *   Value texts, control name lists and the page table come back as NUL-terminated C texts cut
 *   to the capacity given.
 * - Control indexes run from 1 to the control count (the order the plug-in added them);
 *   effect types, meters and chunks are counted from 0.
 * - Control values are signed 32-bit: a continuous control maps its range onto
 *   -2147483648..2147483647, a list or switch its indexes (ORMA_SEL_REAL_TO_CONTROL_VALUE).
 * - Threads: ORMA_SEL_RENDER_REALTIME runs on the host's audio thread and
 *   ORMA_SEL_RENDER_AUDIOSUITE on its offline thread; every other routine on its user-interface
 *   thread. The module takes no locks, so the host must not call one instance's
 *   user-interface routines from two threads at once.
 */
#ifndef ORMA_PLUGIN_ABI_H
#define ORMA_PLUGIN_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ORMA_ABI_VERSION 1

#define ORMA_FOUR_CHAR_CODE(a, b, c, d)                                                          \
    (((uint32_t)(uint8_t)(a) << 24) | ((uint32_t)(uint8_t)(b) << 16) |                         \
     ((uint32_t)(uint8_t)(c) << 8) | (uint32_t)(uint8_t)(d))

/* Length-prefixed names and paths: a length byte and at most 255 characters. */
#define ORMA_NAME_BUFFER_SIZE 256

/* WinPlugInOpen runs the open procedure only for this code. */
#define ORMA_OPEN_CODE 73

/* The settings record: a 56-byte header (its first 4 bytes the record size, least significant
 * byte first; the other 52 the host's), then the payload. */
#define ORMA_CHUNK_HEADER_SIZE 56
#define ORMA_SETTINGS_CHUNK_ID ORMA_FOUR_CHAR_CODE('e', 'l', 'c', 'k')

enum OrmaStatus {
    ORMA_STATUS_OK = 0,
    /* WinPlugInOpen with a code other than ORMA_OPEN_CODE. */
    ORMA_STATUS_WRONG_OPEN_CODE = -1,
    /* No plug-in group: the module is not open, or a group or process could not be made. */
    ORMA_STATUS_NO_GROUP = -7003,
    /* An instance asked for with a manufacturer code that is not the module's. */
    ORMA_STATUS_WRONG_MANUFACTURER = -7157,
    /* An instance asked for with a (product, type) pair the module does not have. */
    ORMA_STATUS_UNKNOWN_EFFECT_TYPE = -7055,
    /* An exception that carried no status of its own. */
    ORMA_STATUS_EXCEPTION = -7401,
    /* A selector outside the dispatch table. */
    ORMA_STATUS_UNKNOWN_SELECTOR = -9007,
    /* A null pointer, an index out of range, a buffer too small, or a routine the instance's
     * form does not offer (our own code). */
    ORMA_STATUS_BAD_ARGUMENT = -30001
};

enum OrmaEffectKind {
    ORMA_EFFECT_KIND_AUDIOSUITE = 1, /* offline: ORMA_SEL_RENDER_AUDIOSUITE */
    ORMA_EFFECT_KIND_REALTIME = 2    /* real time: ORMA_SEL_RENDER_REALTIME */
};

enum OrmaControlKind {
    ORMA_CONTROL_CONTINUOUS = 1, /* a real value from minimum to maximum */
    ORMA_CONTROL_DISCRETE = 2    /* an index from minimum to maximum (lists and switches) */
};

/* ---- Entry points every module exports ------------------------------------------------------ */

/* A generic routine pointer; cast it to the typedef of its selector. */
typedef void (*OrmaRoutine)(void);

/* Makes the plug-in's group (called with 0). The open procedure calls it; a host normally
 * opens with WinPlugInOpen instead. */
int32_t NewPlugIn(int32_t reserved);
/* Opens the module (counted) when code is ORMA_OPEN_CODE, else answers -1 and opens nothing. */
int32_t WinPlugInOpen(int32_t code);
/* Closes the module (counted; the last close deletes the group and every instance). */
int32_t WinPlugInClose(void);
/* Hands out the routine of a selector, or answers ORMA_STATUS_UNKNOWN_SELECTOR and null. */
int32_t _PI_GetRoutineDescriptor(int32_t selector, OrmaRoutine* routine);

/* ---- Exported by a host that opens and closes its modules itself (optional) ------------------
 * While a module loads, it looks this name up among the symbols the host exports. When found,
 * it hands the host its open and close procedures and stays closed until the host opens it;
 * the call belongs to the module whose dlopen is in progress. When not found, the module opens
 * at once; if that open fails, every routine of the module answers its failure code. */
typedef int32_t (*OrmaOpenProcedure)(void);
typedef int32_t (*OrmaCloseProcedure)(void);
typedef void (*OrmaSetOpenAndCloseProcedures)(OrmaOpenProcedure open, OrmaCloseProcedure close);
void SetPlugInOpenAndCloseProcs(OrmaOpenProcedure open, OrmaCloseProcedure close);

/* ---- Records ---------------------------------------------------------------------------------
 * The caller sets structSize to sizeof the record it knows; the module fills what fits. */

typedef struct OrmaEffectTypeInfo {
    uint32_t structSize;
    uint32_t manufacturer; /* four-character codes */
    uint32_t product;
    uint32_t type;
    int32_t kind; /* OrmaEffectKind */
    int32_t inputChannels;
    int32_t outputChannels;
    int32_t stemFormats[3]; /* input, output, third: 0 mono, 1 stereo; the third passed as given */
    int32_t propertyValue;
    int32_t propertyCount; /* the first min(propertyCount, 8) codes stand in properties */
    int32_t properties[8];
    unsigned char pageTableName[ORMA_NAME_BUFFER_SIZE]; /* length-prefixed; empty when none */
} OrmaEffectTypeInfo;

typedef struct OrmaControlInfo {
    uint32_t structSize;
    uint32_t id;  /* four-character code */
    int32_t kind; /* OrmaControlKind */
    int32_t steps;
    double minimum; /* continuous: real range; discrete: first and last index */
    double maximum;
    int32_t itemCount;    /* discrete: maximum - minimum + 1; continuous: 0 */
    int32_t automatable;  /* 0 or 1 */
    int32_t defaultValue; /* a control value */
    int32_t stored;       /* 1 when the settings chunk carries the control */
    int32_t masterBypass; /* 1 for the control declared as master bypass */
} OrmaControlInfo;

typedef struct OrmaInstance OrmaInstance; /* opaque; valid until deleted or the last close */

/* ---- Selectors and their routines ------------------------------------------------------------ */

enum OrmaSelector {
    /* Module and group */
    ORMA_SEL_GET_ABI_VERSION = 0,          /* OrmaGetAbiVersionRoutine */
    ORMA_SEL_GET_MANUFACTURER_NAME = 1,    /* OrmaGetGroupNameRoutine */
    ORMA_SEL_GET_PLUGIN_NAME = 2,          /* OrmaGetGroupNameRoutine */
    ORMA_SEL_GET_MANUFACTURER_CODE = 3,    /* OrmaGetManufacturerCodeRoutine */
    ORMA_SEL_GET_VERSION = 4,              /* OrmaGetVersionRoutine */
    ORMA_SEL_GET_GESTALT = 5,              /* OrmaGetGestaltRoutine */
    ORMA_SEL_GET_SETTINGS_PATH = 6,        /* OrmaGetSettingsPathRoutine */
    ORMA_SEL_COUNT_EFFECT_TYPES = 7,       /* OrmaCountRoutine */
    ORMA_SEL_GET_EFFECT_TYPE_INFO = 8,     /* OrmaGetEffectTypeInfoRoutine */
    ORMA_SEL_GET_EFFECT_TYPE_NAME = 9,     /* OrmaGetEffectTypeNameRoutine */
    ORMA_SEL_GET_PAGE_TABLE = 10,          /* OrmaGetPageTableRoutine */
    ORMA_SEL_GET_TICK_COUNT = 11,          /* OrmaGetTickCountRoutine */
    ORMA_SEL_SET_TICK_COUNT = 12,          /* OrmaTicksRoutine */
    ORMA_SEL_ADVANCE_TICKS = 13,           /* OrmaTicksRoutine */
    ORMA_SEL_RESET_EFFECT_TYPE = 14,       /* OrmaResetEffectTypeRoutine */

    /* Instances */
    ORMA_SEL_CREATE_INSTANCE = 20,         /* OrmaCreateInstanceRoutine */
    ORMA_SEL_DELETE_INSTANCE = 21,         /* OrmaInstanceRoutine */
    ORMA_SEL_SET_SAMPLE_RATE = 22,         /* OrmaInstanceIntegerRoutine */
    ORMA_SEL_RESET = 23,                   /* OrmaInstanceIntegerRoutine: OnReset(flag != 0) */
    ORMA_SEL_GET_LATENCY = 24,             /* OrmaInstanceGetIntegerRoutine */
    ORMA_SEL_IDLE = 25,                    /* OrmaInstanceRoutine */
    ORMA_SEL_GET_INSTANCE_SETTINGS_PATH = 26, /* OrmaGetInstanceSettingsPathRoutine */

    /* Controls */
    ORMA_SEL_COUNT_CONTROLS = 30,          /* OrmaInstanceGetIntegerRoutine */
    ORMA_SEL_GET_CONTROL_INFO = 31,        /* OrmaGetControlInfoRoutine */
    ORMA_SEL_GET_CONTROL_NAME = 32,        /* OrmaGetControlNameRoutine */
    ORMA_SEL_GET_CONTROL_VALUE = 33,       /* OrmaGetControlValueRoutine */
    ORMA_SEL_SET_CONTROL_VALUE = 34,       /* OrmaSetControlValueRoutine */
    ORMA_SEL_GET_VALUE_TEXT = 35,          /* OrmaGetValueTextRoutine */
    ORMA_SEL_SET_VALUE_FROM_TEXT = 36,     /* OrmaSetValueFromTextRoutine */
    ORMA_SEL_REAL_TO_CONTROL_VALUE = 37,   /* OrmaRealToControlValueRoutine */
    ORMA_SEL_CONTROL_VALUE_TO_REAL = 38,   /* OrmaControlValueToRealRoutine */
    ORMA_SEL_GET_CONTROL_NAME_LIST = 39,   /* OrmaGetControlNameListRoutine */

    /* Audio */
    ORMA_SEL_RENDER_AUDIOSUITE = 40,       /* OrmaRenderAudioSuiteRoutine */
    ORMA_SEL_RENDER_REALTIME = 41,         /* OrmaRenderRealTimeRoutine */

    /* Settings chunks */
    ORMA_SEL_COUNT_CHUNKS = 50,            /* OrmaInstanceGetIntegerRoutine */
    ORMA_SEL_GET_CHUNK_INFO = 51,          /* OrmaGetChunkInfoRoutine */
    ORMA_SEL_GET_CHUNK_SIZE = 52,          /* OrmaGetChunkSizeRoutine */
    ORMA_SEL_GET_CHUNK = 53,               /* OrmaGetChunkRoutine */
    ORMA_SEL_SET_CHUNK = 54,               /* OrmaSetChunkRoutine */
    ORMA_SEL_COMPARE_CHUNK = 55,           /* OrmaCompareChunkRoutine */

    /* Meters */
    ORMA_SEL_COUNT_METERS = 60,            /* OrmaInstanceGetIntegerRoutine */
    ORMA_SEL_GET_METER_INFO = 61,          /* OrmaGetMeterInfoRoutine */
    ORMA_SEL_READ_METERS = 62,             /* OrmaReadMetersRoutine */
    ORMA_SEL_RESET_CLIP = 63,              /* OrmaInstanceRoutine */

    /* Editor window (85..89 reserved; they answer ORMA_STATUS_UNKNOWN_SELECTOR) */
    ORMA_SEL_EDITOR_GET_SIZE = 80,         /* OrmaEditorGetSizeRoutine */
    ORMA_SEL_EDITOR_ATTACH = 81,           /* OrmaEditorAttachRoutine */
    ORMA_SEL_EDITOR_DETACH = 82,           /* OrmaInstanceRoutine */
    ORMA_SEL_EDITOR_DRAW = 83,             /* OrmaInstanceRoutine */
    ORMA_SEL_EDITOR_MOUSE = 84,            /* OrmaEditorMouseRoutine */
    ORMA_SEL_EDITOR_RESERVED_LAST = 89
};

/* Module and group */
typedef int32_t (*OrmaGetAbiVersionRoutine)(int32_t* version);
/* The variant of the name list chosen for at most maxLength characters. */
typedef int32_t (*OrmaGetGroupNameRoutine)(int32_t maxLength, unsigned char* name);
typedef int32_t (*OrmaGetManufacturerCodeRoutine)(uint32_t* code);
typedef int32_t (*OrmaGetVersionRoutine)(int32_t* version);
typedef int32_t (*OrmaGetGestaltRoutine)(int32_t selector, int32_t value, int32_t* answer);
typedef int32_t (*OrmaGetSettingsPathRoutine)(unsigned char* path);
typedef int32_t (*OrmaCountRoutine)(int32_t* count);
typedef int32_t (*OrmaGetEffectTypeInfoRoutine)(int32_t typeIndex, OrmaEffectTypeInfo* info);
typedef int32_t (*OrmaGetEffectTypeNameRoutine)(int32_t typeIndex, int32_t maxLength,
                                                unsigned char* name);
/* The module's page-table resource (XML). *length receives its full length in bytes; at most
 * capacity - 1 bytes and a NUL are written (text may be null when capacity is 0). A module
 * without a page table answers length 0. */
typedef int32_t (*OrmaGetPageTableRoutine)(char* text, int32_t capacity, int32_t* length);
/* The module's tick clock (1/60-second ticks) that idle calls and meters read. */
typedef int32_t (*OrmaGetTickCountRoutine)(uint32_t* ticks);
typedef int32_t (*OrmaTicksRoutine)(uint32_t ticks);
/* The host's reset request for a type: OnReset(flag != 0) on every instance of that type. */
typedef int32_t (*OrmaResetEffectTypeRoutine)(uint32_t manufacturer, uint32_t product,
                                              uint32_t type, int32_t flag);

/* Instances */
typedef int32_t (*OrmaCreateInstanceRoutine)(uint32_t manufacturer, uint32_t product,
                                             uint32_t type, OrmaInstance** instance);
typedef int32_t (*OrmaInstanceRoutine)(OrmaInstance* instance);
typedef int32_t (*OrmaInstanceIntegerRoutine)(OrmaInstance* instance, int32_t value);
typedef int32_t (*OrmaInstanceGetIntegerRoutine)(OrmaInstance* instance, int32_t* value);
typedef int32_t (*OrmaGetInstanceSettingsPathRoutine)(OrmaInstance* instance, unsigned char* path);

/* Controls */
typedef int32_t (*OrmaGetControlInfoRoutine)(OrmaInstance* instance, int32_t index,
                                             OrmaControlInfo* info);
/* The control's name chosen for at most maxLength characters; 0 or less gives the long name. */
typedef int32_t (*OrmaGetControlNameRoutine)(OrmaInstance* instance, int32_t index,
                                             int32_t maxLength, unsigned char* name);
typedef int32_t (*OrmaGetControlValueRoutine)(OrmaInstance* instance, int32_t index,
                                              int32_t* value);
/* A host change (automation, control surface, restored setting): stores the value, then the
 * plug-in follows it. */
typedef int32_t (*OrmaSetControlValueRoutine)(OrmaInstance* instance, int32_t index,
                                              int32_t value);
/* The plug-in's value text for a control value, asked for with the plug-in's length
 * convention (a length of 100 or more means length - 100). At most capacity - 1 characters and
 * a NUL are written. */
typedef int32_t (*OrmaGetValueTextRoutine)(OrmaInstance* instance, int32_t index, int32_t value,
                                           int32_t length, char* text, int32_t capacity);
/* Typed entry: the plug-in reads the text, then the value is stored as a host change. A text
 * the plug-in cannot read leaves the control as it was. *value (may be null) receives the
 * stored control value. */
typedef int32_t (*OrmaSetValueFromTextRoutine)(OrmaInstance* instance, int32_t index,
                                               const char* text, int32_t* value);
/* Continuous: a real value (clamped to the range) to its control value; discrete: an index
 * (rounded and clamped). */
typedef int32_t (*OrmaRealToControlValueRoutine)(OrmaInstance* instance, int32_t index,
                                                 double real, int32_t* value);
/* Continuous: the real value; discrete: the index. */
typedef int32_t (*OrmaControlValueToRealRoutine)(OrmaInstance* instance, int32_t index,
                                                 int32_t value, double* real);
/* The control's whole name list as the plug-in declared it: its variants, longest first,
 * separated by "\n" (an empty variant is not a name). Walking ORMA_SEL_GET_CONTROL_NAME with
 * ever shorter lengths cannot tell a variant that is a prefix of the one before, one character
 * shorter, from that one cut; the list can. *length receives the full length in bytes; at most
 * capacity - 1 bytes and a NUL are written (text may be null when capacity is 0). */
typedef int32_t (*OrmaGetControlNameListRoutine)(OrmaInstance* instance, int32_t index, char* text,
                                                 int32_t capacity, int32_t* length);

/* Audio */
/* Offline processing of one buffer per channel, sampleCount samples each. An input pointer may
 * be null (no input connection: the plug-in reads zeros) and so may an output pointer (that
 * channel is skipped). *processed (may be null) receives the count the plug-in processed. */
typedef int32_t (*OrmaRenderAudioSuiteRoutine)(OrmaInstance* instance,
                                               const float* const* inputs, int32_t inputCount,
                                               float* const* outputs, int32_t outputCount,
                                               int32_t sampleCount, int32_t* processed);
/* One real-time block: inputCount and outputCount must be at least the type's channel counts
 * and every pointer valid for sampleCount samples. When the plug-in fails inside the block,
 * the block is dropped: the outputs hold silence and the routine answers the failure code. */
typedef int32_t (*OrmaRenderRealTimeRoutine)(OrmaInstance* instance,
                                             const float* const* inputs, int32_t inputCount,
                                             float* const* outputs, int32_t outputCount,
                                             int32_t sampleCount);

/* Settings chunks. A record is ORMA_CHUNK_HEADER_SIZE bytes of header and the payload. */
typedef int32_t (*OrmaGetChunkInfoRoutine)(OrmaInstance* instance, int32_t chunkIndex,
                                           uint32_t* chunkId, unsigned char* name);
/* The record size in bytes, computed at the first call and kept. */
typedef int32_t (*OrmaGetChunkSizeRoutine)(OrmaInstance* instance, uint32_t chunkId,
                                           int32_t* size);
/* Writes the whole record (header size field and payload; the other header bytes are left as
 * the caller had them) into record, which holds capacity bytes. */
typedef int32_t (*OrmaGetChunkRoutine)(OrmaInstance* instance, uint32_t chunkId, void* record,
                                       int32_t capacity);
/* size is the true number of bytes at record: the module never reads past it, whatever the
 * record's own size field says. */
typedef int32_t (*OrmaSetChunkRoutine)(OrmaInstance* instance, uint32_t chunkId,
                                       const void* record, int32_t size);
typedef int32_t (*OrmaCompareChunkRoutine)(OrmaInstance* instance, uint32_t chunkId,
                                           const void* record, int32_t size, int32_t* equal);

/* Meters */
typedef int32_t (*OrmaGetMeterInfoRoutine)(OrmaInstance* instance, int32_t meterIndex,
                                           int32_t* kind, unsigned char* name);
/* Reads every meter as the host's reader: values[i] is the level scaled to 2^31 (-1 for full
 * scale), clips[i] 1 when the meter clipped. capacity is the length of both arrays and must be
 * at least the meter count. */
typedef int32_t (*OrmaReadMetersRoutine)(OrmaInstance* instance, int32_t* values, char* clips,
                                         int32_t capacity);

/* Editor window. The host owns a raster of RGBA8 pixels (red first), rows from the top, which
 * the instance's editor draws into between attach and detach. An instance without an editor
 * answers size 0 x 0 and ORMA_STATUS_BAD_ARGUMENT to the other editor routines; drawing and mouse
 * routines answer it too while no window is attached. */
typedef struct OrmaEditorPoint {
    int32_t x; /* window pixels from the left */
    int32_t y; /* window pixels from the top */
} OrmaEditorPoint;

/* The window size the editor is laid out for. */
typedef int32_t (*OrmaEditorGetSizeRoutine)(OrmaInstance* instance, int32_t* width, int32_t* height);
/* Attaches the editor to the raster (rowBytes 0 means width * 4; at least width * 4 otherwise),
 * links its views to the controls and draws the whole window. The raster must stay valid until
 * ORMA_SEL_EDITOR_DETACH, ORMA_SEL_DELETE_INSTANCE or the last close; attaching again replaces
 * it. ORMA_SEL_EDITOR_DETACH unlinks the views and lets go of the raster; ORMA_SEL_EDITOR_DRAW
 * redraws the whole window. Views redraw themselves when their controls change. */
typedef int32_t (*OrmaEditorAttachRoutine)(OrmaInstance* instance, uint8_t* pixels, int32_t width,
                                           int32_t height, int32_t rowBytes);
/* A mouse press at path[0], held down along path[1..count-1] and released at the last point:
 * count 1 is a plain click, more points a drag. The view under path[0] tracks the whole path
 * before the routine returns; control changes it makes reach the plug-in at once. The tick clock
 * does not move during the call (ORMA_SEL_ADVANCE_TICKS between calls). */
typedef int32_t (*OrmaEditorMouseRoutine)(OrmaInstance* instance, const OrmaEditorPoint* path,
                                          int32_t count);

#ifdef __cplusplus
}
#endif

#endif /* ORMA_PLUGIN_ABI_H */
