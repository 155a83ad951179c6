# SPDX-License-Identifier: MIT
# Finds what the Python module needs: sip-build, the Python it runs on (named by its first line,
# so that a different python3 earlier in PATH does not matter), PyQt6 there and PyQt6's .sip
# files. Sets DOTREL_PYTHON_FOUND and, when found, DOTREL_SIP_BUILD, DOTREL_PYTHON and
# DOTREL_PYQT6_PARENT (the directory that holds PyQt6/bindings), and DOTREL_PYTHON_VERSION
# (major.minor) with DOTREL_PYTHON_NEXT_VERSION, the first whose ABI differs.
set(DOTREL_PYTHON_FOUND FALSE)
find_program(DOTREL_SIP_BUILD sip-build)
if(DOTREL_SIP_BUILD)
    file(STRINGS ${DOTREL_SIP_BUILD} _dotrel_shebang LIMIT_COUNT 1)
    string(REGEX REPLACE "^#! *([^ ]+).*" "\\1" _dotrel_python "${_dotrel_shebang}")
    if(_dotrel_python MATCHES "/env$")
        find_program(_dotrel_python python3)
    endif()
    if(EXISTS "${_dotrel_python}")
        execute_process(
            COMMAND ${_dotrel_python} -c
                "import os, sys, PyQt6, PyQt6.QtWidgets, PyQt6.sip; print(os.path.dirname(os.path.dirname(PyQt6.__file__))); print(*sys.version_info[:2])"
            OUTPUT_VARIABLE _dotrel_pyqt6_answer OUTPUT_STRIP_TRAILING_WHITESPACE
            RESULT_VARIABLE _dotrel_result ERROR_QUIET)
        string(REPLACE "\n" ";" _dotrel_pyqt6_answer "${_dotrel_pyqt6_answer}")
        set(_dotrel_pyqt6_parent "")
        if(_dotrel_result EQUAL 0)
            list(GET _dotrel_pyqt6_answer 0 _dotrel_pyqt6_parent)
        endif()
        if(_dotrel_result EQUAL 0
           AND EXISTS ${_dotrel_pyqt6_parent}/PyQt6/bindings/QtWidgets/QtWidgetsmod.sip)
            set(DOTREL_PYTHON ${_dotrel_python} CACHE FILEPATH "The Python the module is built for")
            set(DOTREL_PYQT6_PARENT ${_dotrel_pyqt6_parent})
            set(DOTREL_PYTHON_FOUND TRUE)
            list(GET _dotrel_pyqt6_answer 1 _dotrel_python_version)
            string(REPLACE " " ";" _dotrel_python_version "${_dotrel_python_version}")
            list(GET _dotrel_python_version 0 _dotrel_major)
            list(GET _dotrel_python_version 1 _dotrel_minor)
            math(EXPR _dotrel_next_minor "${_dotrel_minor} + 1")
            set(DOTREL_PYTHON_VERSION ${_dotrel_major}.${_dotrel_minor})
            set(DOTREL_PYTHON_NEXT_VERSION ${_dotrel_major}.${_dotrel_next_minor})
        endif()
    endif()
endif()
