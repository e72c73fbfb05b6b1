@ECHO OFF
REM Logoff event for a DOS BBS: credits the caller who has just left.
CD \SF
VORPLUND --log C:\SF\VORPLUND.LOG /S /Z /RPUB1 /RPRV2 /I10 /DC:\SF\DISPLAY /Q
IF ERRORLEVEL 201 GOTO FAILED
IF ERRORLEVEL 99 GOTO USAGE
IF ERRORLEVEL 2 GOTO REFUSED
IF ERRORLEVEL 1 GOTO LOCKED
ECHO Credits given.
GOTO END
:LOCKED
ECHO Caller is locked out; no credits.
GOTO END
:REFUSED
ECHO VORPLUND refused its command line; nothing was changed.
GOTO END
:USAGE
ECHO VORPLUND was started without options.
GOTO END
:FAILED
ECHO VORPLUND failed; see the message on the screen.
:END
