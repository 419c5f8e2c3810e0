#pragma once
// libgsf, the compound-file library under the .xls reader and writer.
// Included first: glib names a struct member "signals", which Qt defines as
// a macro.

#include <gsf/gsf.h>

#include <QByteArray>
#include <mutex>

namespace qm {

// Initialises libgsf once per process, before its first use.
inline void initGsf()
{
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
}

// A compound file holding one stream of the given name (an .xls holds its
// workbook stream so); empty when libgsf cannot write it.
inline QByteArray compoundFileWith(const char *streamName, const QByteArray &stream)
{
    initGsf();
    GsfOutput *memory = gsf_output_memory_new();
    GsfOutfile *ole = gsf_outfile_msole_new(memory);
    GsfOutput *child = gsf_outfile_new_child(ole, streamName, FALSE);
    bool ok = child && gsf_output_write(child, size_t(stream.size()), reinterpret_cast<const guint8 *>(stream.constData()));
    if (child) {
        ok = gsf_output_close(child) && ok;
        g_object_unref(child);
    }
    ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
    g_object_unref(ole);
    QByteArray bytes;
    if (ok)
        bytes = QByteArray(reinterpret_cast<const char *>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory))),
                           qsizetype(gsf_output_size(memory)));
    if (!gsf_output_is_closed(memory))
        gsf_output_close(memory);
    g_object_unref(memory);
    return bytes;
}

} // namespace qm
