; Demo Fighter - commands
[Command]
name = "fireball"
command = ~D, DF, F, x
time = 15

[Command]
name = "throw"
command = /F, y
time = 1

[Statedef -1]

[State -1, Fireball]
type = ChangeState
value = 1000
triggerall = command = "fireball"
trigger1 = ctrl
