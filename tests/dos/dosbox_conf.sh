# The private DOSBox configuration a run gets, for the DOS tests and the
# benchmark against DOSBox (sourced): DOSBox reads no user file and writes
# nothing outside the run's folder (HOME points there too), no sound; C: is
# the drive folder, and its status lands in C:\STATUS.TXT, ZERO or FAIL.
#   dosbox_conf MACHINE CORE DRIVE CAPTURES COMMAND > dosbox.conf
dosbox_conf() {
    cat <<CONF
[sdl]
output=surface
[dosbox]
machine=$1
captures=$4
[cpu]
core=$2
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
[autoexec]
mount c "$3"
c:
$5
IF ERRORLEVEL 1 ECHO FAIL> STATUS.TXT
IF NOT ERRORLEVEL 1 ECHO ZERO> STATUS.TXT
exit
CONF
}
