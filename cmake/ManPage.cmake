# Writes the manual page of the command-line tool from its own help, with
# Debian's help2man: the overview from `morrowglass --help`, and the options of
# `render` and `ir` from theirs. Run by Packaging.cmake at build time:
#   cmake -DTOOL=... -DHELP2MAN=... -DVERSION=... -DOUTPUT=.../morrowglass.1 -P ManPage.cmake
# help2man dates the page by SOURCE_DATE_EPOCH, which the caller sets.

set(include_file "${OUTPUT}.include")
file(WRITE "${include_file}" "")

foreach(command render ir)
    execute_process(COMMAND "${TOOL}" ${command} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${TOOL} ${command} --help failed")
    endif()
    string(TOUPPER "${command}" title)
    # Kept as printed (no filling), with roff's escape character escaped.
    string(REPLACE "\\" "\\e" help "${help}")
    file(APPEND "${include_file}" "[${title} OPTIONS]\n.nf\n${help}.fi\n\n")
endforeach()

execute_process(
    COMMAND "${HELP2MAN}" --no-info --section=1 --version-string=${VERSION}
            "--name=render audio through the Morrowglass Hall Reverb plug-in"
            "--include=${include_file}" "--output=${OUTPUT}" "${TOOL}"
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "help2man could not write ${OUTPUT}")
endif()
